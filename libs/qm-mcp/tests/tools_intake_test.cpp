// The recording tools hand their action to the host; media_proxy_remake reads its record before
// the host sees it; lut_import checks, stores and answers the project's LUT.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/clip/grade.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "qm/mcp/tools/record/capture_script.hpp"
#include "tools_support.hpp"

namespace tools_intake_test {

using nlohmann::json;
namespace fs = std::filesystem;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// A host whose window answers the recording and proxy operations, keeping what it was asked.
class WindowHost final : public qm_mcp::ToolHost {
 public:
  // Calls in the order they came, as the operation's name and the JSON it was given. Tests read it
  // by index, so a new entry in any operation shifts what they see.
  std::vector<std::pair<std::string, json>> asked;

  qm_mcp::Answer record(std::string_view action, const json& arguments) override {
    // The call is kept before the refusal is decided, so a refused pause is counted in asked too.
    asked.emplace_back(std::string(action), arguments);
    if (action == "pause") return std::unexpected(std::string("Not recording."));
    return json{{"action", std::string(action)}};
  }
  qm_mcp::Answer capture_script(const json& script, std::string_view label) override {
    // The label is joined to the name, so a call without an agent's label is kept as "capture:"
    // with nothing after it.
    asked.emplace_back("capture:" + std::string(label), script);
    return json{{"project", "/p/Capture.quillmont"}};
  }
  qm_mcp::Answer media_proxy_remake(const json& which) override {
    asked.emplace_back("proxy", which);
    // The arguments are echoed back, which lets a test compare the tool's answer with what the
    // host received.
    return json{{"queued", which}, {"skipped_no_proxy", json::array()}};
  }

  // The step is never run, so a tool that needs the document can't succeed on this host. The
  // remaining overrides likewise give an error or an empty value.
  qm_mcp::Answer with_project(const qm_mcp::ProjectStep&) override { return none(); }
  qm_mcp::Answer project_new(std::string_view) override { return none(); }
  qm_mcp::Answer project_open(const fs::path&) override { return none(); }
  qm_mcp::Answer project_save(const json&) override { return none(); }
  bool guards_agent_paths() const override { return false; }
  qm_mcp::Answer project_list() override { return json::array(); }
  fs::path library_folder() const override { return {}; }
  std::expected<qm_mcp::Picture, std::string> render_frame(qm_core::Time, std::uint32_t) override {
    return std::unexpected(std::string("no renderer"));
  }
  std::expected<qm_mcp::Picture, std::string> render_project_frame(
      const qm_core::model::project::Project&, qm_core::Time, std::uint32_t) override {
    return std::unexpected(std::string("no renderer"));
  }
  qm_mcp::Answer export_video(const qm_mcp::ToolExportRequest&) override { return none(); }
  json favourites() override { return json::array(); }

 private:
  static qm_mcp::Answer none() { return std::unexpected(std::string("no project")); }
};

TEST(RecordTools, EachHandsItsActionAndArgumentsToTheHost) {
  WindowHost host;
  // The two sets of arguments differ, so a mix-up between calls would show. The key extra is there
  // to prove that arguments reach the host unchanged, even ones the tool has no use for.
  const json start = json{{"fps", 45}, {"source", "Display 1"}};
  const json stop = json{{"extra", true}};
  EXPECT_EQ(first_json(qm_mcp::dispatch::call_tool(host, "record_start", start)),
            (json{{"action", "start"}}));
  EXPECT_EQ(first_json(qm_mcp::dispatch::call_tool(host, "record_stop", stop)),
            (json{{"action", "stop"}}));
  // The action is the tool's name without record_, which the entries checked by index below
  // confirm.
  for (const char* name : {"record_sources", "record_resume", "record_status"})
    EXPECT_FALSE(is_error(qm_mcp::dispatch::call_tool(host, name, json::object()))) << name;
  // The host's refusal is the tool's error, word for word.
  const json paused = qm_mcp::dispatch::call_tool(host, "record_pause", json::object());
  EXPECT_TRUE(is_error(paused));
  EXPECT_EQ(first_text(paused), "Not recording.");

  // Start, stop, the three from the loop and the refused pause make six. The count must hold
  // before the entries are read by index.
  ASSERT_EQ(host.asked.size(), 6u);
  EXPECT_EQ(host.asked[0], (std::pair<std::string, json>{"start", start}));
  EXPECT_EQ(host.asked[1], (std::pair<std::string, json>{"stop", stop}));
  EXPECT_EQ(host.asked[2].first, "sources");
  EXPECT_EQ(host.asked[3].first, "resume");
  EXPECT_EQ(host.asked[4].first, "status");
  EXPECT_EQ(host.asked[5].first, "pause");
}

TEST(RecordTools, WithoutTheWindowEachAnswersTheHostsSentence) {
  // MemoryHost leaves the recording operation at its default, so the six tools share one sentence.
  qm_mcp::MemoryHost host(tools_support::project_with());
  for (const char* name : {"record_sources", "record_start", "record_pause", "record_resume",
                           "record_stop", "record_status"}) {
    const json r = qm_mcp::dispatch::call_tool(host, name, json::object());
    EXPECT_TRUE(is_error(r)) << name;
    EXPECT_EQ(first_text(r), "Recording needs the Quillmont app open. Ask the person to open it.")
        << name;
  }
  // The id has to be well formed, or the call would be refused while its arguments are read and
  // the host's sentence would never appear.
  const json proxy = qm_mcp::dispatch::call_tool(
      host, "media_proxy_remake",
      json{{"media_ids", json::array({"7f0c2d0e-3b3c-4a61-9a4e-1f9f1b2c3d4e"})}});
  EXPECT_EQ(first_text(proxy),
            "media_proxy_remake needs the Quillmont app open: the app makes proxies.");
}

TEST(CaptureScript, ChecksTheScriptBeforeAnyWindowOpens) {
  // A step that passes the checks, so that a row using it is refused for something else.
  const json click = json{{"do", "click"}, {"text", "Sign in"}};
  // Wraps steps in a script with a good address, leaving the steps as the only possible cause of a
  // refusal.
  const auto web = [&](json steps) {
    return json{{"url", "https://example.com"}, {"steps", steps}};
  };
  // One more than the 60 steps a capture may have.
  json sixty_one = json::array();
  for (int i = 0; i < 61; ++i) sixty_one.push_back(click);
  struct Case {
    const char* name;
    json args;
    std::string error;
  };
  // Rows are built so that the wanted check is the one that answers. The secret in an app window
  // carries credentials, or the missing login would be reported first. The row with both text and
  // secret has no credentials and still gets its own sentence, so that check comes before the
  // login's. Step numbers in the sentences count from zero: the third step is steps[2].
  const Case cases[] = {
      {"url and app",
       json{{"url", "https://example.com"}, {"app", "Notes"}, {"steps", json::array({click})}},
       "give either `url` (a web page) or `app` (an app window)"},
      {"neither", json{{"steps", json::array({click})}},
       "give either `url` (a web page) or `app` (an app window)"},
      {"blank app", json{{"app", "  "}, {"steps", json::array({click})}},
       "app: name the app or window to record"},
      {"not a web page", json{{"url", "ftp://example.com"}, {"steps", json::array({click})}},
       "url: ftp://example.com isn't a web page address (https or http)"},
      // The window opens the address as given: one with white space around it is refused too.
      {"a padded address", json{{"url", " https://example.com "}, {"steps", json::array({click})}},
       "url:  https://example.com  isn't a web page address (https or http)"},
      {"no steps", web(json::array()), "steps: give at least one step"},
      {"61 steps", web(sixty_one), "steps: at most 60 in one capture"},
      {"a login name with a slash",
       json{
           {"url", "https://example.com"}, {"credentials", "a/b"}, {"steps", json::array({click})}},
       "credentials: a capture login's name (letters, digits, spaces, . _ -)"},
      {"the third step", web(json::array({click, click, json{{"do", "press"}, {"key", ""}}})),
       "steps[2]: press needs a key's name (Enter, Tab, Escape\u2026)"},
      {"type both", web(json::array({json{{"do", "type"}, {"text", "a"}, {"secret", "password"}}})),
       "steps[0]: type needs `text` or `secret`, not both"},
      {"a secret without a login", web(json::array({json{{"do", "type"}, {"secret", "password"}}})),
       "steps[0]: a `secret` needs `credentials`: the capture login's name"},
      {"a secret in an app window",
       json{{"app", "Notes"},
            {"credentials", "demo"},
            {"steps", {json{{"do", "type"}, {"secret", "username"}}}}},
       "steps[0]: logins are typed only in web pages"},
      {"scroll to nothing", web(json::array({json{{"do", "scroll"}, {"text", " "}}})),
       "steps[0]: scroll needs `by` (points) or an element to scroll to"},
      {"drag without a target",
       web(json::array(
           {json{{"do", "drag"}, {"from", {{"text", "Card"}}}, {"to", json::object()}}})),
       "steps[0]: drag needs `from` and `to`, each with `text` or `selector`"},
      {"a long wait", web(json::array({json{{"do", "wait"}, {"ms", 30001}}})),
       "steps[0]: wait at most 30000 ms"},
      {"a wait for nothing", web(json::array({json{{"do", "wait"}}})),
       "steps[0]: wait needs `ms` or `text`"},
      {"a hover at nothing", web(json::array({json{{"do", "hover"}}})),
       "steps[0]: name the element by `text` or `selector`"},
      {"a long selector",
       web(json::array({json{{"do", "highlight"}, {"selector", std::string(301, 'a')}}})),
       "steps[0]: a selector is at most 300 characters"},
      {"goto nowhere", web(json::array({json{{"do", "goto"}, {"url", "example.com"}}})),
       "steps[0]: goto needs a web page address (https or http)"},
  };
  // One host serves the whole table, so a single look at asked afterwards covers the refused
  // scripts together.
  WindowHost host;
  for (const Case& c : cases) {
    const json r = qm_mcp::dispatch::call_tool(host, "capture_script", c.args);
    EXPECT_TRUE(is_error(r)) << c.name;
    // The sentence is compared whole, so the step's number and the quoted address, spaces
    // included, are part of what is fixed.
    EXPECT_EQ(first_text(r), c.error) << c.name;
  }
  // An unknown key is refused while the record is read, before the script's own checks. The error
  // therefore starts with "arguments: " and not with one of the sentences above.
  const json unknown = qm_mcp::dispatch::call_tool(
      host, "capture_script",
      json{{"url", "https://example.com"}, {"steps", json::array({click})}, {"zoom", 2}});
  EXPECT_TRUE(first_text(unknown).starts_with("arguments: ")) << first_text(unknown);
  EXPECT_TRUE(host.asked.empty()) << "no refused script reaches the window";

  // A login name in any script, as the window saves it; the scheme in capitals.
  const json script = json{
      {"url", "HTTPS://example.com/login"},
      {"credentials", "Caf\u00e9 d\u00e9mo_2"},
      {"steps",
       json::array({json{{"do", "type"}, {"secret", "password"}, {"enter", true}},
                    json{{"do", "scroll"}, {"by", -200}}, json{{"do", "wait"}, {"ms", 30000}}})}};
  // The script sits on the edges of the rules: a wait of exactly 30000 ms, a negative scroll, and
  // a secret that is allowed because credentials names a login and the target is a web page.
  const json ran = qm_mcp::dispatch::call_tool(host, "capture_script", script);
  ASSERT_FALSE(is_error(ran)) << first_text(ran);
  // The refused scripts left nothing behind, so this run's entry is the first and only one.
  ASSERT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(host.asked[0].first, "capture:") << "the host names the agent";
  EXPECT_EQ(host.asked[0].second.at("steps").size(), 3u);
  EXPECT_EQ(host.asked[0].second.at("steps")[0].at("do"), "type");

  // The script is known to be good by now, so the refusal can only come from the host, whose
  // default has no window to record in.
  qm_mcp::MemoryHost no_window(tools_support::project_with());
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(no_window, "capture_script", script)),
            "capture_script needs the Quillmont app open: it records in a window the person can "
            "see and stop.");
}

TEST(CaptureScript, TheWindowSizeIsHeldToItsRanges) {
  namespace cs = qm_mcp::capture;
  struct Case {
    // An empty optional means the size wasn't given, which is not the same as zero.
    std::optional<std::uint32_t> width, height;
    std::uint32_t w, h;
  };
  // Width is held to 640 through 2560 and height to 400 through 1600, separately, so correcting
  // one leaves the other alone. A missing side becomes 1280 or 800, but a given height of 0 is
  // raised to 400. The odd width 1919 stays as it is, so nothing is rounded to even.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1280, 800},
      {100, std::nullopt, 640, 800},
      {4000, std::nullopt, 2560, 800},
      {640, 400, 640, 400},
      {2560, 1600, 2560, 1600},
      {std::nullopt, 0, 1280, 400},
      {1919, 5000, 1919, 1600},
  };
  for (const Case& c : cases) {
    cs::CaptureScript script;
    script.width = c.width;
    script.height = c.height;
    // In the failure message a missing side prints as 0, just like a given zero.
    EXPECT_EQ(script.window_size(), std::make_pair(c.w, c.h))
        << c.width.value_or(0) << " x " << c.height.value_or(0);
  }
}

TEST(CaptureScript, EachStepIsSummedUpByItsKindAndWhatItActsOn) {
  namespace cs = qm_mcp::capture;
  struct Case {
    json step;
    // The login is the name handed to summary; label and detail are what it should answer.
    std::string login, label, detail;
  };
  // These are 124 characters, and the cut at 120 keeps the 119 letters and one é. In UTF-8 é takes
  // two bytes, so counting bytes would cut through the middle of it.
  const std::string long_text = std::string(119, 'a') + "\u00e9\u00e9xyz";
  // Text goes before a selector, and for a click even an empty text hides it. Scroll differs:
  // blank text counts as none, and the sign of by picks the label, with 0 going down. A secret
  // step shows the login's name and never which secret is typed. Wait prefers its text, then the
  // milliseconds, and falls back to 0 ms.
  const Case cases[] = {
      {{{"do", "goto"}, {"url", "https://example.com/a"}}, "", "goto", "https://example.com/a"},
      {{{"do", "click"}, {"text", ""}, {"selector", "#go"}}, "", "click", ""},
      {{{"do", "click"}, {"selector", "#go"}}, "", "click", "#go"},
      {{{"do", "hover"}, {"text", "Menu"}}, "", "hover", "Menu"},
      {{{"do", "highlight"}}, "", "highlight", ""},
      {{{"do", "type"}, {"text", "hello"}}, "Work", "type", "hello"},
      {{{"do", "type"}}, "", "type", ""},
      {{{"do", "type"}, {"secret", "password"}}, "Work login", "type_secret", "Work login"},
      {{{"do", "press"}, {"key", "Enter"}}, "", "press", "Enter"},
      {{{"do", "scroll"}, {"text", "Pricing"}, {"by", -5}}, "", "scroll", "Pricing"},
      {{{"do", "scroll"}, {"by", 0}}, "", "scroll_down", ""},
      {{{"do", "scroll"}, {"by", -120}}, "", "scroll_up", ""},
      {{{"do", "scroll"}, {"text", "  "}, {"by", -120}}, "", "scroll_up", ""},
      {{{"do", "drag"}, {"from", {{"text", "Card"}}}, {"to", {{"selector", "#done"}}}},
       "",
       "drag",
       "Card \u2192 #done"},
      {{{"do", "drag"}, {"from", json::object()}, {"to", {{"text", "Bin"}}}},
       "",
       "drag",
       " \u2192 Bin"},
      {{{"do", "wait"}, {"ms", 500}, {"text", "Saved"}}, "", "wait", "Saved"},
      {{{"do", "wait"}, {"ms", 500}}, "", "wait", "500 ms"},
      {{{"do", "wait"}}, "", "wait", "0 ms"},
      {{{"do", "prompt"}, {"text", "Open the menu"}}, "", "prompt", "Open the menu"},
      {{{"do", "type"}, {"text", std::string(200, 'b')}}, "", "type", std::string(120, 'b')},
      {{{"do", "type"}, {"text", long_text}}, "", "type", std::string(119, 'a') + "\u00e9"},
  };
  for (const Case& c : cases) {
    // Reading a step checks only its shape. Steps that capture_script refuses, such as a wait for
    // nothing or a drag from an empty target, still get here, so summary must cope with missing
    // fields.
    auto step = qm_core::rec::from_tree<cs::CaptureStep>(c.step);
    // The step is dereferenced next, which is allowed only if reading it succeeded.
    ASSERT_TRUE(step) << c.step.dump() << ": " << step.error().message;
    EXPECT_EQ(step->summary(c.login), (cs::StepSummary{c.label, c.detail})) << c.step.dump();
  }
}

TEST(MediaProxyRemake, ReadsItsRecordBeforeTheHostSeesIt) {
  WindowHost host;
  // Media ids must have this form; a file name in its place is refused below.
  const std::string id = "7f0c2d0e-3b3c-4a61-9a4e-1f9f1b2c3d4e";
  const json queued = qm_mcp::dispatch::call_tool(host, "media_proxy_remake",
                                                  json{{"media_ids", json::array({id})}});
  ASSERT_FALSE(is_error(queued)) << first_text(queued);
  // WindowHost echoes what it was given, so this shows that the ids arrived unchanged.
  EXPECT_EQ(first_json(queued).at("queued"), json::array({id}));

  // Three ways to fail: the required media_ids missing, a key the record doesn't know, and an id
  // that isn't well formed.
  for (const json& args : {json::object(), json{{"media_ids", json::array({id})}, {"force", true}},
                           json{{"media_ids", json::array({"intro.mp4"})}}}) {
    const json r = qm_mcp::dispatch::call_tool(host, "media_proxy_remake", args);
    EXPECT_TRUE(is_error(r)) << args.dump();
    EXPECT_TRUE(first_text(r).starts_with("arguments: ")) << first_text(r);
  }
  // The one entry is from the accepted call at the top.
  EXPECT_EQ(host.asked.size(), 1u) << "refused calls never reach the host";
}

TEST(CaptureScript, EntryIsTheRecordsSchemaWithoutItsDocumentKeys) {
  const json list = qm_mcp::dispatch::tools_list();
  std::vector<std::string> names;
  // This points into list, so list must stay alive and unchanged while entry is used.
  const json* entry = nullptr;
  // The loop variable has to be a reference. With a copy, entry would point at an object that is
  // gone after its turn.
  for (const json& e : list.at("tools")) {
    names.push_back(e.at("name"));
    if (e.at("name") == "capture_script") entry = &e;
  }
  ASSERT_NE(entry, nullptr);
  // Gives a tool's place in the list. A name that isn't found gives the list's length, one past
  // the last place.
  const auto at = [&](const char* n) {
    return std::find(names.begin(), names.end(), n) - names.begin();
  };
  // The order of tools is part of what is fixed: these lines hold open_project_close,
  // media_proxy_remake, media_import_folder and capture_script next to each other. A tool put
  // between them breaks the test.
  EXPECT_EQ(at("media_proxy_remake"), at("open_project_close") + 1);
  EXPECT_EQ(at("media_import_folder"), at("media_proxy_remake") + 1);
  EXPECT_EQ(at("capture_script"), at("media_import_folder") + 1);
  EXPECT_EQ(at("record_sources"), at("render_frame") + 1);
  // Five places on from record_sources, which leaves room for exactly four tools between the two.
  EXPECT_EQ(at("record_status"), at("record_sources") + 5);
  const json& schema = entry->at("inputSchema");
  // Both document keys are taken out of this entry, whereas media_proxy_remake keeps them.
  EXPECT_FALSE(schema.contains("$schema"));
  EXPECT_FALSE(schema.contains("title"));
  EXPECT_EQ(schema.at("additionalProperties"), false);
  // The schema asks only for steps. That exactly one of url and app must be given is left to the
  // script's own check, which answers with a sentence.
  EXPECT_EQ(schema.at("required"), json::array({"steps"}));
  // Optional fields show null as their default. A missing field or default makes at() throw, which
  // fails the test as well.
  for (const char* optional : {"url", "app", "width", "height", "fps", "credentials"})
    EXPECT_EQ(schema.at("properties").at(optional).at("default"), nullptr) << optional;
  // The types used inside the steps have to travel with the schema, or references to them would
  // lead nowhere.
  for (const char* def : {"CaptureStep", "CaptureTarget", "CaptureSecret"})
    EXPECT_TRUE(schema.at("$defs").contains(def)) << def << " in " << schema.at("$defs").dump();
}

TEST(MediaProxyRemake, EntryIsTheRecordsSchema) {
  const json list = qm_mcp::dispatch::tools_list();
  const json* entry = nullptr;
  for (const json& e : list.at("tools"))
    if (e.at("name") == "media_proxy_remake") entry = &e;
  ASSERT_NE(entry, nullptr);
  const json& schema = entry->at("inputSchema");
  // value() gives an empty string when the key is missing, so the check fails with a readable
  // message and doesn't throw.
  EXPECT_EQ(schema.value("title", ""), "MediaProxyRemake");
  EXPECT_TRUE(schema.contains("$schema"));
  EXPECT_EQ(schema.at("additionalProperties"), false);
  EXPECT_EQ(schema.at("required"), json::array({"media_ids"}));
}

// Gives each test a folder of its own, since GoogleTest builds a new fixture for every test, with
// helpers to put LUT files in it.
class LutImport : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& text) {
    const fs::path p = dir_.path() / name;
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the path is returned.
    std::ofstream(p) << text;
    return p;
  }
  // A table that leaves colours as they are. Size 2 needs 2 x 2 x 2 = 8 rows with red changing
  // fastest, so the bits of i are the three values: i = 5 gives "1 0 1".
  static std::string identity_cube() {
    std::string cube = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i)
      cube += std::to_string(i & 1) + " " + std::to_string((i >> 1) & 1) + " " +
              std::to_string(i >> 2) + "\n";
    return cube;
  }
  // Only a path: the fixture doesn't create the folder, so whatever is found inside was put there
  // by the tool.
  fs::path package() const { return dir_.path() / "Film.quillmont"; }
  qm_mcp_test::TempDir dir_;
};

TEST_F(LutImport, RefusalsComeInOrderBeforeTheFileIsRead) {
  qm_mcp::MemoryHost saved(tools_support::project_with());
  // Having a project path is what makes this host's project a saved one; the other host gets none.
  saved.options().project_path = package();
  qm_mcp::MemoryHost unsaved(tools_support::project_with());
  const fs::path good = write("Warm.cube", identity_cube());
  const fs::path garbage = write("Broken.cube", "LUT_3D_SIZE 2\n0 0\n");
  struct Case {
    const char* name;
    qm_mcp::MemoryHost* host;
    json args;
    std::string error;
  };
  // The row with another extension names a file that was never written, yet the answer is about
  // the extension, so that check comes before opening. The unsaved row uses a good file, which
  // leaves the project as the only reason to refuse.
  const Case cases[] = {
      {"no path", &saved, json::object(), "give the `path` of a .cube file"},
      {"path not text", &saved, json{{"path", 5}},
       "lut_import: path: invalid type: integer `5`, expected a string"},
      {"another extension", &saved, json{{"path", (dir_.path() / "Warm.cube.txt").string()}},
       "a LUT is a .cube file"},
      {"unsaved project", &unsaved, json{{"path", good.string()}},
       "open a saved project first, so the LUT can go with it"},
      {"a line the reader stops at", &saved, json{{"path", garbage.string()}},
       "Line 2 has 2 numbers, and each line needs 3."},
      {"a file that isn't there", &saved, json{{"path", (dir_.path() / "Gone.cube").string()}},
       "This file couldn't be opened."},
  };
  for (const Case& c : cases) {
    const json r = qm_mcp::dispatch::call_tool(*c.host, "lut_import", c.args);
    EXPECT_TRUE(is_error(r)) << c.name;
    EXPECT_EQ(first_text(r), c.error) << c.name;
  }
  // The folder itself must be missing, so it may not be created before the LUT has been read
  // without error.
  EXPECT_FALSE(fs::exists(package() / "luts")) << "no refusal stores anything";
}

TEST_F(LutImport, StoresTheFileWithTheProjectAndAnswersItsLut) {
  qm_mcp::MemoryHost host(tools_support::project_with());
  host.options().project_path = package();
  // The extension is in capitals on purpose: it is accepted without regard to case, and the name
  // keeps its spelling.
  const fs::path upper = write("Warm.CUBE", identity_cube());
  const json r = qm_mcp::dispatch::call_tool(host, "lut_import", json{{"path", upper.string()}});
  ASSERT_FALSE(is_error(r)) << first_text(r);
  const json lut = first_json(r);
  EXPECT_EQ(lut.at("name"), "Warm.CUBE");
  EXPECT_EQ(lut.at("size"), 2);
  EXPECT_EQ(lut.at("intensity"), 100.0);
  // The import only stores the file and answers a record. Putting the LUT on a clip is a separate
  // call.
  EXPECT_EQ(host.changes(), 0u) << "the timeline is left as it was";
  std::size_t stored = 0;
  // The comparison adds 1 for a match. The source ended in .CUBE, so the stored copy must have the
  // extension in lower case to be counted.
  for (const auto& e : fs::directory_iterator(package() / "luts"))
    stored += e.path().extension() == ".cube";
  EXPECT_EQ(stored, 1u);
  // The answer is the record clip_set_lut takes, pointing at the stored copy.
  const auto read = qm_core::rec::from_tree<qm_core::model::clip::LutRef>(lut);
  // The record's path is read below, which needs a value to be there.
  ASSERT_TRUE(read) << read.error().message;
  // The stored path may be absolute or relative to the project's folder, and the test accepts
  // either as long as the file is there.
  const fs::path at =
      fs::path(read->path).is_absolute() ? fs::path(read->path) : package() / read->path;
  EXPECT_TRUE(fs::exists(at)) << read->path;
}

}  // namespace tools_intake_test
