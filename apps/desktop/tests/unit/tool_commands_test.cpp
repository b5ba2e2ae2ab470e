// The panels' tool commands: a chosen tool runs only when it is on the command's own list, a
// tool's edit of the window's project is one undo step the window is told about, and a tool's
// refusal reaches the page in the tool's own words.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/export/copy_host.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "state/app_state.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;
using testing::TestApp;

struct ToolCommandsTest : ::testing::Test {
  void SetUp() override { t.ok("project_new", {{"title", "Tools"}}); }
  json project() { return t.ok("project_get"); }
  std::string edit(const std::string& command, const json& args) {
    const auto reply = t.ok("command_execute", {{"call", {{"command", command}, {"args", args}}}, {"merge", nullptr}});
    return reply.dump();
  }
  TestApp t;
};

TEST_F(ToolCommandsTest, ChosenToolsRunOnlyFromTheirOwnList) {
  struct Case {
    std::string command, tool, words;
  };
  const std::vector<Case> cases = {
      {"privacy_tool", "Privacy_Find", "not a privacy tool"},
      {"speaker_tool", "privacy_find", "not a speaker tool"},
      {"color_tool", "color", "not a colour tool"},
      {"mix_tool", "audio_mix", "not a mixing tool"},
      {"ai_media_run", "broll_generate", "unknown tool"},
      {"music_place", "music_add ", "unknown music tool"},
  };
  const json before = project();
  for (const auto& c : cases) {
    const auto r = t.call(c.command, {{"tool", c.tool}, {"args", json::object()}});
    ASSERT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.value["kind"], "internal") << c.command;
    EXPECT_EQ(r.value["message"], c.words) << c.command;
  }
  EXPECT_EQ(project(), before);
}

TEST_F(ToolCommandsTest, AToolsEditIsOneUndoStepAndItsRefusalIsItsOwnText) {
  edit("clip_add_text", {{"text", "One"}, {"start", 0}});
  edit("clip_add_text", {{"text", "Two"}, {"start", 1'000'000}});
  const json clips = project()["timeline"]["clips"];
  ASSERT_EQ(clips.size(), 2u);
  const std::string from = clips[0]["id"], to = clips[1]["id"];
  edit("clip_modify", {{"clip_ids", {from}}, {"grade", {{"contrast", 40}, {"look", "mono"}}}});
  const json before = project();
  const auto events_before = t.shell.events().size();

  // The grade of one clip put on the other by the colour panel's tool.
  t.ok("color_tool", {{"tool", "grade_apply"}, {"args", {{"from_clip_id", from}, {"clip_ids", {to}}}}});
  const json after = project()["timeline"]["clips"];
  const auto by_id = [&](const std::string& id) {
    return *std::ranges::find_if(after, [&](const json& c) { return c["id"] == id; });
  };
  EXPECT_EQ(by_id(to)["grade"], by_id(from)["grade"]);
  std::vector<std::string> told;
  const auto events = t.shell.events();
  for (auto i = events_before; i < events.size(); ++i) told.push_back(events[i].name);
  EXPECT_NE(std::ranges::find(told, "project:external"), told.end());
  EXPECT_NE(std::ranges::find(told, "review:changed"), told.end());
  t.ok("history_undo");
  EXPECT_EQ(project(), before);

  // Refused: the page gets exactly what the tool says of the same call on the same project.
  const json bad = {{"from_clip_id", "no-such-clip"}, {"clip_ids", {to}}};
  auto copy = qm_core::rec::from_text<qm_core::model::project::Project>(project().dump());
  ASSERT_TRUE(copy);
  commands::CopyHost host(std::move(*copy), t.dir.path());
  const auto direct = qm_mcp::dispatch::run_tool(host, "grade_apply", bad);
  ASSERT_FALSE(direct);
  const auto r = t.call("color_tool", {{"tool", "grade_apply"}, {"args", bad}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value["message"], direct.error());
  EXPECT_EQ(project(), before);
}

}  // namespace
}  // namespace qm_desktop
