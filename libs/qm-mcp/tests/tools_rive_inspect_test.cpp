// rive_inspect through the tool router: the character's artboards and inputs as compact JSON
// with the path that was read, then the guidance; every refusal with its own text; links handed
// to the download; the same answer with or without an open project.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/offline/router.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/riv_writer.hpp"
#include "support/temp_env.hpp"
#include "tools/rive/rive_tools.hpp"
#include "tools_support.hpp"

namespace tools_rive_inspect_test {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace riv_writer;
using tools_support::first_text;
using tools_support::is_error;

// Compared in full, so a change of even one character in the tool's guidance has to be made here
// too. In an answer it follows the JSON after one blank line.
const std::string guidance =
    "The first artboard and its first state machine play unless you name others. Drive only "
    "these input names; inputs marked bound live on the file's view model and drive the same "
    "way. One bool pose at a time (false for the previous, then true). A mouth bool, or a mouth "
    "number if there's no bool, goes in talk_input; talk spans are the loud parts of the voice, "
    "on top of the current pose, not the whole clip and not merged transcript words. talk_lane "
    "picks which voice this character follows, or none.";

// The machine gets one input of its own, a bool with the value 1, while mouth comes from the view
// model. No instance object gives mouth a value, so its default is expected to be null. Objects
// opened with object() need their own end(); board, anim, machine and bool_in are used without
// one.
Riv bot() {
  Riv r;
  r.board("Bot", 400, 300)
      .anim("idle")
      .machine("Main")
      .bool_in("wave", 1)
      .object(view_model)
      .end()
      .object(vm_number)
      .text(vm_name, "mouth")
      .end();
  return r;
}

// Stops inside the path's string: each test appends the path it expects, then the closing quote
// and brace. The path goes in unescaped, so this works as long as it holds no quote or backslash.
// Keys stand in alphabetical order, as nlohmann's json dumps them.
const std::string bot_json =
    R"({"artboards":[{"animations":["idle"],"artboard":"Bot","height":300.0,"state_machines":)"
    R"([{"inputs":[{"bound":false,"default":true,"kind":"bool","name":"wave"},)"
    R"({"bound":true,"default":null,"kind":"number","name":"mouth"}],"name":"Main"}],)"
    R"("width":400.0}],"path":")";

class RiveInspect : public testing::Test {
 protected:
  // Saves the bytes as they have been built so far, so a fixture whose last object was never ended
  // reaches the disk cut short, as cut.riv does below.
  fs::path file(const std::string& name, const Riv& content) {
    const fs::path p = dir_.path() / name;
    content.save(p);
    return p;
  }
  // gtest builds a new fixture object for each TEST_F, so every test here constructs its own
  // folder.
  qm_mcp_test::TempDir dir_;
};

TEST_F(RiveInspect, AnswersTheCharacterAndTheGuidanceWithOrWithoutAProject) {
  const fs::path p = file("bot.riv", bot());
  const std::string expected = bot_json + p.string() + "\"}\n\n" + guidance;
  qm_mcp::MemoryHost without;
  qm_mcp::MemoryHost with(tools_support::project_with());
  // One host has no project and the other has one; the same expected text serves for both.
  for (qm_mcp::MemoryHost* host : {&without, &with}) {
    const json result = qm_mcp::dispatch::call_tool(*host, "rive_inspect", {{"path", p.string()}});
    ASSERT_FALSE(is_error(result)) << result.dump();
    // The JSON and the guidance share a single content item, which is why they can be compared as
    // one string.
    ASSERT_EQ(result.at("content").size(), 1u);
    EXPECT_EQ(first_text(result), expected);
    // Inspecting a file must not count as a change to the host, even with a project open.
    EXPECT_EQ(host->changes(), 0u);
  }
  // A file without artboards is no error here.
  const fs::path empty = file("empty.riv", Riv());
  // Riv() holds no objects at all, so the list is empty, yet the path and the guidance still
  // follow.
  EXPECT_EQ(
      first_text(qm_mcp::dispatch::call_tool(without, "rive_inspect", {{"path", empty.string()}})),
      R"({"artboards":[],"path":")" + empty.string() + "\"}\n\n" + guidance);
}

// On the project files through the server's router, before and after a project is opened.
TEST_F(RiveInspect, TheRouterAnswersTheSameWithoutAndWithAProject) {
  // The guard names the same three variables that are set below and is made before they change; a
  // variable added to one list belongs in the other.
  qm_mcp_test::EnvGuard env({"XDG_DATA_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"});
  ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
  ::setenv("QM_ACTIVITY_FILE", (dir_.path() / "activity.jsonl").c_str(), 1);
  ::setenv("QM_SETTINGS_FILE", (dir_.path() / "settings.json").c_str(), 1);
  qm_mcp::offline::FileHost files(dir_.path() / "Projects", dir_.path() / "Exports");
  // Stands for an app that isn't there: the first callback gives an empty link, the second gives
  // false.
  qm_mcp::offline::AppAccess closed{[] { return std::optional<qm_mcp::bridge::AppLink>(); },
                                    [] { return false; }};
  qm_mcp::offline::Router router(files, /*offline=*/true, closed);
  const fs::path p = file("bot.riv", bot());
  const json before = router.call("rive_inspect", {{"path", p.string()}});
  ASSERT_FALSE(is_error(before)) << before.dump();
  EXPECT_EQ(first_text(before), bot_json + p.string() + "\"}\n\n" + guidance);
  // Opens a project in the same router, so the next call differs from the first in nothing but
  // that.
  ASSERT_FALSE(is_error(router.call("project_new", {{"title", "Rive"}})));
  // Compares the whole result, not just its text, so a field added because a project is open would
  // fail too.
  EXPECT_EQ(router.call("rive_inspect", {{"path", p.string()}}), before);
}

TEST_F(RiveInspect, RefusalsCarryTheirTexts) {
  const fs::path plain = dir_.path() / "notes.riv";
  std::ofstream(plain) << "hello";
  const fs::path missing = dir_.path() / "gone.riv";
  struct Case {
    json args;
    std::string error;
  };
  // The files are written while this list is being built, so they exist before the loop starts. A
  // null path is treated like an absent one, while a number is a type error. /dev/zero has to be
  // refused by its kind, since reading it would never reach an end.
  const std::vector<Case> cases = {
      {json::object(), "path is required"},
      {{{"path", 7}}, "rive_inspect: path: invalid type: integer `7`, expected a string"},
      {{{"path", nullptr}}, "path is required"},
      {{{"path", missing.string()}},
       "couldn't read " + missing.string() + ": No such file or directory"},
      {{{"path", dir_.path().string()}},
       "couldn't read " + dir_.path().string() + ": Is a directory"},
      {{{"path", "/dev/zero"}}, "couldn't read /dev/zero: it isn't a regular file"},
      {{{"path", plain.string()}}, "not a Rive file (.riv)"},
      {{{"path", file("old.riv", Riv(6)).string()}},
       "a Rive file from an old format (6); export it again from Rive"},
      {{{"path", file("odd.riv", Riv().object(artboard).uint(2000, 1).end()).string()}},
       "a property this reader doesn't know (2000)"},
      {{{"path", file("cut.riv", Riv().object(artboard).text(component_name, "B")).string()}},
       "the file ends early"},
      // An address of another kind is no file, never read as one in the working folder.
      {{{"path", "http://example.com/bot.riv"}},
       "only https links can be fetched; http://example.com/bot.riv is no file"},
      {{{"path", "qm:bg/bot.riv"}}, "only https links can be fetched; qm:bg/bot.riv is no file"},
  };
  qm_mcp::MemoryHost host;
  for (const Case& c : cases) {
    const json result = qm_mcp::dispatch::call_tool(host, "rive_inspect", c.args);
    // EXPECT rather than ASSERT lets the remaining cases run, and the arguments in the message
    // tell which one failed.
    EXPECT_TRUE(is_error(result)) << c.args.dump();
    EXPECT_EQ(first_text(result), c.error) << c.args.dump();
  }
}

TEST_F(RiveInspect, LinksAreReadFromWhereTheDownloadSavedThem) {
  // The .png name also shows that the contents decide what the file is, not its extension.
  const fs::path saved = file("0123abcd.png", bot());  // the download names files its own way
  std::vector<std::string> asked;
  // Captures by reference: each call adds to the list above, so the test can check at the end
  // which addresses were requested and in what order.
  const qm_mcp::rive::LinkDownload download =
      [&](std::string_view address) -> std::expected<std::string, std::string> {
    asked.emplace_back(address);
    if (address.ends_with("refused.riv"))
      return std::unexpected(std::string("only https addresses can be fetched"));
    return saved.string();
  };
  // The answer has two layers. The outer optional is empty when the tool name isn't this module's;
  // the inner expected holds either the result or the text of the refusal.
  auto answer =
      qm_mcp::rive::call("rive_inspect", {{"path", "https://cdn.example/bot.riv?v=2"}}, download);
  ASSERT_TRUE(answer.has_value() && answer->has_value());
  // The path reported is the saved file's, not the link's. The address with its ?v=2 shows up
  // again in the list of requests below.
  EXPECT_EQ(first_text(**answer), bot_json + saved.string() + "\"}\n\n" + guidance);
  answer = qm_mcp::rive::call("rive_inspect", {{"path", "https://x/refused.riv"}}, download);
  ASSERT_TRUE(answer.has_value());
  // The download's own refusal text comes through unchanged.
  EXPECT_EQ(answer->error(), "only https addresses can be fetched");
  // Without a download a link is refused.
  answer = qm_mcp::rive::call("rive_inspect", {{"path", "https://x/bot.riv"}}, {});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->error(),
            "couldn't download it: links can't be downloaded in this build yet. Download the "
            "file, then pass its path.");
  // Only a path that starts exactly "https://" is a link.
  answer = qm_mcp::rive::call("rive_inspect", {{"path", " https://x/bot.riv"}}, download);
  ASSERT_TRUE(answer.has_value());
  // With its leading space the address is taken as a path and refused; the wording of that refusal
  // isn't pinned.
  EXPECT_FALSE(answer->has_value());
  // Two entries for four calls: neither the call without a download nor the one with the leading
  // space reached the lambda.
  EXPECT_EQ(asked,
            (std::vector<std::string>{"https://cdn.example/bot.riv?v=2", "https://x/refused.riv"}));
  // Other names belong to other modules.
  EXPECT_FALSE(qm_mcp::rive::call("rive_inspect ", {{"path", "x"}}, download).has_value());
  // Tool names match exactly: a trailing space or a capital letter gives an empty outer optional,
  // not a refusal.
  EXPECT_FALSE(qm_mcp::rive::call("Rive_inspect", {{"path", "x"}}, download).has_value());
}

TEST_F(RiveInspect, ListedWithItsPathArgument) {
  // Copies the array out of the temporary that tools_list() returns, so the pointer taken into it
  // below stays valid. A reference here would dangle.
  const json list = qm_mcp::dispatch::tools_list().at("tools");
  const json* entry = nullptr;
  for (const json& tool : list)
    if (tool.at("name") == "rive_inspect") entry = &tool;
  ASSERT_NE(entry, nullptr);
  // Equality with a one-element array also means that no other argument may become required
  // unnoticed.
  EXPECT_EQ(entry->at("inputSchema").at("required"), json::array({"path"}));
  EXPECT_EQ(entry->at("inputSchema").at("properties").at("path").at("type"), "string");
}

}  // namespace tools_rive_inspect_test
