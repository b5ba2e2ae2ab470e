// Saved shots: a group of the project saved as a preset file with its poster, listed, renamed,
// put into the project again and sent to the Trash; paths outside the presets folder refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/shots/shots_library.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;
using testing::TestApp;
namespace fs = std::filesystem;

struct ShotsTest : ::testing::Test {
  void SetUp() override {
    presets = t.dir.path() / "Shots";
    ::setenv("QM_PRESETS_DIR", presets.c_str(), 1);
    t.ok("project_new", {{"title", "Shots"}});
  }
  void TearDown() override { ::unsetenv("QM_PRESETS_DIR"); }
  json project() { return t.ok("project_get"); }
  // A title of two layers (its words and the plate behind them) as one group.
  std::string add_group() {
    t.ok("command_execute", {{"call", {{"command", "preset_apply"}, {"args", {{"preset_id", "text.chrome"}, {"start", 0}}}}},
                             {"merge", nullptr}});
    const json clips = project()["timeline"]["clips"];
    for (const auto& c : clips)
      if (c.contains("group")) return c["group"]["id"];
    return clips[0]["id"];
  }
  TestApp t;
  fs::path presets;
};

TEST_F(ShotsTest, SavedListedRenamedAddedAndTrashed) {
  const std::string group = add_group();
  const auto clips_before = project()["timeline"]["clips"].size();
  const auto saved = t.ok("shot_save", {{"groupId", group}, {"name", "Intro"}, {"folder", "Openers/Dark"}});
  EXPECT_EQ(saved["name"], "Intro");
  EXPECT_EQ(fs::path(saved["path"].get<std::string>()), presets / "Openers-Dark" / "Intro.json");
  EXPECT_EQ(saved["folder"], "Openers-Dark");
  EXPECT_GE(saved["layers"].get<int>(), 1);
  // Its poster is a JPEG beside it, as ffprobe reads it.
  ASSERT_TRUE(saved["poster"].is_string());
  const auto probed = testing::run_child({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0",
                                          saved["poster"].get<std::string>()}).out;
  EXPECT_EQ(probed, "mjpeg\n");
  // A second save of the name takes the next free file.
  const auto twice = t.ok("shot_save", {{"groupId", group}, {"name", "Intro"}, {"folder", "Openers/Dark"}});
  EXPECT_EQ(fs::path(twice["path"].get<std::string>()).filename(), "Intro 2.json");

  // Listed newest first, with files that aren't shots left out.
  std::ofstream(presets / "notes.json") << "{\"hello\": 1}";
  fs::create_directories(presets / "Preset files");
  std::ofstream(presets / "Preset files" / "x.json") << saved.dump();
  const auto listed = t.ok("shots_list");
  ASSERT_EQ(listed.size(), 2u);

  // Renamed: the file and its poster follow the name.
  const auto renamed = t.ok("shot_update", {{"path", saved["path"]}, {"name", "Opening"}});
  EXPECT_EQ(fs::path(renamed["path"].get<std::string>()).filename(), "Opening.json");
  EXPECT_FALSE(fs::exists(saved["path"].get<std::string>()));
  EXPECT_TRUE(fs::exists(presets / "Openers-Dark" / "Opening.jpg"));

  // Loaded and put in as a new group of the same layers, one undo step.
  const auto loaded = t.ok("shot_load", {{"path", renamed["path"]}});
  EXPECT_EQ(loaded["name"], "Opening");
  json args = loaded;
  args["at"] = 3'000'000;
  t.ok("command_execute", {{"call", {{"command", "clip_group_insert"}, {"args", args}}}, {"merge", nullptr}});
  EXPECT_EQ(project()["timeline"]["clips"].size(), clips_before + loaded["clips"].size());
  t.ok("history_undo");
  EXPECT_EQ(project()["timeline"]["clips"].size(), clips_before);

  // To the Trash with its poster.
  EXPECT_TRUE(t.ok("shot_delete", {{"path", renamed["path"]}}).is_null());
  EXPECT_FALSE(fs::exists(renamed["path"].get<std::string>()));
  EXPECT_FALSE(fs::exists(presets / "Openers-Dark" / "Opening.jpg"));
  EXPECT_EQ(t.ok("shots_list").size(), 1u);
}

TEST_F(ShotsTest, RefusedPathsAndMissingGroups) {
  struct Case {
    std::string command;
    json args;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"shot_delete", {{"path", (presets / "a" / ".." / ".." / "x.json").string()}}, "preset.notSaved"},
      {"shot_delete", {{"path", "/etc/passwd"}}, "preset.notSaved"},
      {"shot_load", {{"path", (t.dir.path() / "elsewhere.json").string()}}, "preset.notSaved"},
      {"shot_update", {{"path", "Shots/x.json"}, {"name", "y"}}, "preset.notSaved"},
      {"shot_save", {{"groupId", "5d0c2b3e-0000-4000-8000-000000000000"}, {"name", "x"}}, "shots.groupMissing"},
      {"shot_shapes", {{"groupId", "../../5d0c2b3e"}}, "shots.groupMissing"},
  };
  for (const auto& c : cases) {
    const auto r = t.call(c.command, c.args);
    ASSERT_FALSE(r.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(r.value.value("code", std::string()), c.code) << c.command << " " << c.args.dump();
  }
}

TEST_F(ShotsTest, FileNamesComeFromTheName) {
  fs::create_directories(presets);
  std::ofstream(presets / "Intro.json") << "{}";
  struct Case {
    std::string name, file;
  };
  for (const auto& c : std::vector<Case>{{"Intro", "Intro 2.json"}, {"///", "---.json"}, {" . . ", "Group.json"},
                                         {"Lower third", "Lower third.json"}})
    EXPECT_EQ(commands::free_preset_path(presets, c.name).filename(), c.file) << c.name;
  EXPECT_EQ(commands::shot_folder(std::nullopt), presets);
  EXPECT_EQ(commands::shot_folder("  "), presets);
  EXPECT_EQ(commands::shot_folder("../up"), presets / "---up");
}

}  // namespace
}  // namespace qm_desktop

namespace qm_desktop {
namespace {

// Three renderer sizes are the point of this test, so it draws three small frames (seconds on
// lavapipe).
TEST_F(ShotsTest, ShapePreviewsComeInTheThreeShapesInOrder) {
  const std::string group = add_group();
  t.ok("command_execute", {{"call", {{"command", "project_set_aspect"}, {"args", {{"aspect", "9:16"}}}}}, {"merge", nullptr}});
  const json shapes = t.ok("shot_shapes", {{"groupId", group}});
  ASSERT_EQ(shapes.size(), 3u);
  struct Want {
    const char* shape;
    const char* probed;
  };
  const Want want[] = {{"16:9", "mjpeg,384,216\n"}, {"9:16", "mjpeg,384,682\n"}, {"1:1", "mjpeg,384,384\n"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(shapes[i][0], want[i].shape);
    const fs::path file = shapes[i][1].get<std::string>();
    std::string name = want[i].shape;
    std::ranges::replace(name, ':', 'x');
    EXPECT_EQ(file.filename(), group + "-" + name + ".jpg");
    EXPECT_EQ(testing::probe_picture(file.string()), want[i].probed) << want[i].shape;
  }
  // The project's own shape is left as it was.
  EXPECT_EQ(project()["aspect"], "9:16");
}

}  // namespace
}  // namespace qm_desktop
