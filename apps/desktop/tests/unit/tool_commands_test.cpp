// The panels' tool commands: a chosen tool runs only when it is on the command's own list, a
// tool's edit of the window's project is one undo step the window is told about, and a tool's
// refusal reaches the page in the tool's own words.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/export/copy_host.hpp"
#include "commands/tools/app_host.hpp"
#include "qm/core/edit/document.hpp"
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
    const auto reply = t.ok("command_execute",
                            {{"call", {{"command", command}, {"args", args}}}, {"merge", nullptr}});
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
  t.ok("color_tool",
       {{"tool", "grade_apply"}, {"args", {{"from_clip_id", from}, {"clip_ids", {to}}}}});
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
  // The page's Undo, Redo and history line follow it: its step is the last, nothing to redo.
  json external;
  for (auto i = events_before; i < events.size(); ++i)
    if (events[i].name == "project:external") external = events[i].payload;
  {
    auto doc = t.app->state().lock_document();
    ASSERT_FALSE(doc->undo_steps().empty());
    EXPECT_EQ(external,
              (json{{"undo_label", doc->undo_steps().back().label}, {"redo_label", nullptr}}));
  }
  t.ok("history_undo");
  EXPECT_EQ(project(), before);

  // Refused: the page gets exactly what the tool says of the same call on the same project.
  const json bad = {{"from_clip_id", "no-such-clip"}, {"clip_ids", {to}}};
  auto copy = qm_core::rec::from_text<qm_core::model::project::Project>(project().dump());
  ASSERT_TRUE(copy);
  commands::CopyHost host(std::move(*copy), t.dir.path(), t.app->frames());
  const auto direct = qm_mcp::dispatch::run_tool(host, "grade_apply", bad);
  ASSERT_FALSE(direct);
  const auto r = t.call("color_tool", {{"tool", "grade_apply"}, {"args", bad}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value["message"], direct.error());
  EXPECT_EQ(project(), before);
}

// A bridge whose tool this build's tool layer lacks says so in a sentence, and changes nothing;
// one whose tool is there runs it.
TEST_F(ToolCommandsTest, ABridgeToAToolThisBuildLacksSaysSo) {
  std::vector<std::string> listed;
  const json tools = qm_mcp::dispatch::tools_list();
  for (const json& e : tools["tools"]) listed.push_back(e["name"]);
  const auto has = [&](const std::string& tool) {
    return std::ranges::find(listed, tool) != listed.end();
  };
  struct Bridge {
    std::string command;
    json args;
    std::string tool;
  };
  const std::vector<Bridge> bridges = {
      {"transcribe_media", {{"args", json::object()}}, "transcribe"},
      {"subject_prepare", {{"args", json::object()}}, "subject_prepare"},
      {"person_prepare", {{"args", json::object()}}, "person_prepare"},
      {"zoom_auto", json::object(), "zoom_auto"},
      {"multicam_sync", {{"groupId", "none"}}, "multicam_sync"},
      {"sound_generate", {{"args", {{"preset", "no_such_sound"}}}}, "sfx_generate"},
      {"music_place", {{"tool", "music_generate"}, {"args", json::object()}}, "music_generate"},
  };
  const json before = project();
  for (const auto& b : bridges) {
    const auto r = t.call(b.command, b.args);
    if (has(b.tool)) {
      if (!r.ok) {
        EXPECT_EQ(r.value.value("message", std::string()).find("isn't in this build"),
                  std::string::npos)
            << b.command;
      }
    } else {
      ASSERT_FALSE(r.ok) << b.command;
      EXPECT_EQ(r.value["message"], b.tool + " isn't in this build yet") << b.command;
    }
  }
  EXPECT_TRUE(has("sfx_generate") && has("zoom_auto")) << "the Sound and Tools panels' own tools";
  EXPECT_EQ(project(), before);
  // The listed tool runs and answers in its own words.
  const auto unknown = t.call("sound_generate", {{"args", {{"preset", "no_such_sound"}}}});
  ASSERT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value["message"].get<std::string>().rfind("unknown sound no_such_sound", 0), 0u)
      << unknown.value.dump();
}

}  // namespace
}  // namespace qm_desktop

#include "commands/tools/sound_list.hpp"
#include "qm/engine/assets/asset_store.hpp"

namespace qm_desktop {
namespace {

// A tool run in the window lists the library's projects and the window's open ones.
TEST_F(ToolCommandsTest, ToolsInTheWindowListItsLibraryAndItsOpenProjects) {
  const std::string saved = t.ok("project_save").get<std::string>();
  const auto library =
      commands::run_tool_in_app(app::window_tools(*t.app), "project_list", json::object());
  ASSERT_TRUE(library) << library.error();
  ASSERT_EQ(library->size(), 1u) << library->dump();
  EXPECT_EQ((*library)[0]["title"], "Tools");
  const auto open =
      commands::run_tool_in_app(app::window_tools(*t.app), "open_projects_list", json::object());
  ASSERT_TRUE(open) << open.error();
  ASSERT_EQ(open->size(), 1u) << open->dump();
  EXPECT_EQ((*open)[0]["path"], saved);
  EXPECT_EQ((*open)[0]["shown"], true);
}

TEST(SoundList, PeakOutlinesOfThirtyTwoRuns) {
  using commands::peak_outline;
  EXPECT_TRUE(peak_outline({}).empty());
  // Fewer than 32 samples: one run each.
  const std::vector<float> three = {0.5f, -1.0f, 0.25f};
  EXPECT_EQ(peak_outline(three), (std::vector<std::uint8_t>{128, 255, 64}));
  // 64 samples: runs of two; the loudest run is 255 whatever its level.
  std::vector<float> ramp(64);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.01f * static_cast<float>(i);
  const auto out = peak_outline(ramp);
  ASSERT_EQ(out.size(), 32u);
  EXPECT_EQ(out.back(), 255);
  EXPECT_EQ(out[0], static_cast<std::uint8_t>(std::round(0.01 / 0.63 * 255)));
  // Silence stays 0 rather than dividing by nothing; 33 samples give runs of two, the last alone.
  EXPECT_EQ(peak_outline(std::vector<float>(5, 0.0f)), std::vector<std::uint8_t>(5, 0));
  EXPECT_EQ(peak_outline(std::vector<float>(33, 0.5f)).size(), 17u);
}

TEST(SoundList, ThePresetsInTheirOrderTheSameOnEveryCall) {
  TestApp t;
  const json first = t.ok("sound_list");
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(first[0]["id"], "soft_tap");
  EXPECT_EQ(first[1]["id"], "mouse_click");
  EXPECT_EQ(first[2]["id"], "heavy_click");
  ASSERT_GE(first.size(), 105u);
  EXPECT_EQ(first[104]["id"], "power_beep");
  // After the synthesized presets, the catalogue's recorded sounds in its order, as it keeps them.
  json recorded = json::array();
  for (const auto& row : qm_engine::assets::builtin_sounds())
    if (row.kind == "sound") recorded.push_back(row.id);
  json listed = json::array();
  for (std::size_t i = 105; i < first.size(); ++i) listed.push_back(first[i]["id"]);
  EXPECT_EQ(listed, recorded);
  for (std::size_t i = 105; i < first.size(); ++i) {
    const auto* row = qm_engine::assets::builtin_sound_by_name(first[i]["id"].get<std::string>());
    ASSERT_NE(row, nullptr);
    EXPECT_FLOAT_EQ(first[i]["seconds"].get<float>(), row->seconds);
    EXPECT_EQ(first[i]["peaks"], json(row->peaks));
  }
  for (const auto& e : first) {
    EXPECT_GT(e["seconds"].get<double>(), 0) << e["id"];
    EXPECT_FALSE(e["group"].get<std::string>().empty()) << e["id"];
    if (&e - &first[0] < 105) {
      EXPECT_LE(e["peaks"].size(), 32u) << e["id"];
    }
  }
  EXPECT_EQ(t.ok("sound_list"), first);
}

}  // namespace
}  // namespace qm_desktop
