// Saved shots: a group of the project saved as a preset file with its poster, listed, renamed,
// put into the project again and sent to the Trash; paths outside the presets folder refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/projects/name_cleaners.hpp"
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
    t.ok("command_execute",
         {{"call",
           {{"command", "preset_apply"}, {"args", {{"preset_id", "text.chrome"}, {"start", 0}}}}},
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
  const auto saved =
      t.ok("shot_save", {{"groupId", group}, {"name", "Intro"}, {"folder", "Openers/Dark"}});
  EXPECT_EQ(saved["name"], "Intro");
  EXPECT_EQ(fs::path(saved["path"].get<std::string>()), presets / "Openers-Dark" / "Intro.json");
  EXPECT_EQ(saved["folder"], "Openers-Dark");
  EXPECT_GE(saved["layers"].get<int>(), 1);
  // Its poster is a JPEG beside it, as ffprobe reads it.
  ASSERT_TRUE(saved["poster"].is_string());
  const auto probed =
      testing::run_child({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of",
                          "csv=p=0", saved["poster"].get<std::string>()})
          .out;
  EXPECT_EQ(probed, "mjpeg\n");
  // A second save of the name takes the next free file.
  const auto twice =
      t.ok("shot_save", {{"groupId", group}, {"name", "Intro"}, {"folder", "Openers/Dark"}});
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
  t.ok("command_execute",
       {{"call", {{"command", "clip_group_insert"}, {"args", args}}}, {"merge", nullptr}});
  EXPECT_EQ(project()["timeline"]["clips"].size(), clips_before + loaded["clips"].size());
  t.ok("history_undo");
  EXPECT_EQ(project()["timeline"]["clips"].size(), clips_before);

  // To the Trash with its poster.
  EXPECT_TRUE(t.ok("shot_delete", {{"path", renamed["path"]}}).is_null());
  EXPECT_FALSE(fs::exists(renamed["path"].get<std::string>()));
  EXPECT_FALSE(fs::exists(presets / "Openers-Dark" / "Opening.jpg"));
  EXPECT_EQ(t.ok("shots_list").size(), 1u);
}

// A shot's values fill its layers when it is put in again and when its poster is drawn: each
// checked against its variable, media values probed and added once, and each layer keeping a
// record of the variables that set it. A value the shot can't take is refused in its words.
TEST_F(ShotsTest, AShotsValuesFillItsLayers) {
  const std::string group = add_group();
  const auto saved = t.ok("shot_save", {{"groupId", group}, {"name", "Lower third"}});
  const fs::path file = saved["path"].get<std::string>();
  json shot = json::parse(std::ifstream(file));
  std::string words;
  for (const auto& c : shot["clips"])
    if (c.contains("content") && c["content"].contains("text")) words = c["id"];
  ASSERT_FALSE(words.empty()) << shot.dump();
  shot["variables"] = json::array({
      {{"name", "Headline"},
       {"label", "Headline"},
       {"kind", "text"},
       {"default", "Hello"},
       {"targets", {{{"clip", words}, {"field", "text"}}}}},
      {{"name", "Size"},
       {"label", "Size"},
       {"kind", "number"},
       {"default", "80"},
       {"range", {10, 200}},
       {"targets", {{{"clip", words}, {"field", "size"}}}}},
      {{"name", "Logo"}, {"label", "Logo"}, {"kind", "media"}, {"targets", json::array()}},
  });
  std::ofstream(file) << shot.dump();
  const fs::path picture = t.base / "logo.png";
  ASSERT_EQ(testing::run_child({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                "-i", "color=c=red:s=64x32", "-frames:v", "1", picture.string()})
                .status,
            0);
  std::ofstream(t.base / "notes.txt") << "not a picture";

  const auto loaded =
      t.ok("shot_load", {{"path", file.string()},
                         {"values", {{"Headline", "Launch day"}, {"Logo", picture.string()}}}});
  const json* filled = nullptr;
  for (const auto& c : loaded["clips"])
    if (c["id"] == words) filled = &c;
  ASSERT_NE(filled, nullptr);
  EXPECT_EQ((*filled)["content"]["text"], "Launch day");
  std::vector<std::string> records;
  for (const auto& b : (*filled)["preset_vars"])
    records.push_back(b["name"].get<std::string>() + "=" + b["value"].get<std::string>());
  EXPECT_EQ(records, (std::vector<std::string>{"Headline=Launch day", "Size=80"}));
  ASSERT_EQ(loaded["media"].size(), shot.value("media", json::array()).size() + 1);
  EXPECT_EQ(loaded["media"].back()["path"], picture.string());
  EXPECT_EQ(loaded["media"].back()["width"], 64);

  const auto why = [&](json values) -> std::string {
    const auto r = t.call("shot_load", {{"path", file.string()}, {"values", std::move(values)}});
    EXPECT_FALSE(r.ok);
    return r.value.value("message", r.value.dump());
  };
  const struct {
    json values;
    const char* text;  // found in the refusal
  } refused[] = {
      {{{"Nope", "x"}}, "this preset has no variable \"Nope\" (it has: Headline, Size, Logo)"},
      {{{"Size", "1000"}}, "\"Size\""},
      {{{"Logo", (t.base / "notes.txt").string()}}, "notes.txt: "},
  };
  for (const auto& c : refused)
    EXPECT_NE(why(c.values).find(c.text), std::string::npos) << why(c.values);

  // The poster with values is drawn, and the shot's own poster is left as saved.
  const fs::path poster = saved["poster"].get<std::string>();
  std::ifstream before_in(poster, std::ios::binary);
  const std::string before{std::istreambuf_iterator<char>(before_in), {}};
  const auto drawn = t.call("shot_file_poster",
                            {{"path", file.string()}, {"values", {{"Headline", "Other words"}}}});
  ASSERT_TRUE(drawn.ok) << drawn.value.dump();
  ASSERT_TRUE(drawn.bytes);
  EXPECT_EQ(drawn.bytes->bytes.substr(0, 2), std::string("\xFF\xD8"));
  std::ifstream after_in(poster, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after_in), {}), before);
  EXPECT_FALSE(
      t.call("shot_file_poster", {{"path", file.string()}, {"values", {{"Nope", "x"}}}}).ok);
}

TEST_F(ShotsTest, RefusedPathsAndMissingGroups) {
  struct Case {
    std::string command;
    json args;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"shot_delete",
       {{"path", (presets / "a" / ".." / ".." / "x.json").string()}},
       "preset.notSaved"},
      {"shot_delete", {{"path", "/etc/passwd"}}, "preset.notSaved"},
      {"shot_load", {{"path", (t.dir.path() / "elsewhere.json").string()}}, "preset.notSaved"},
      {"shot_update", {{"path", "Shots/x.json"}, {"name", "y"}}, "preset.notSaved"},
      {"shot_save",
       {{"groupId", "5d0c2b3e-0000-4000-8000-000000000000"}, {"name", "x"}},
       "shots.groupMissing"},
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
  for (const auto& c : std::vector<Case>{{"Intro", "Intro 2.json"},
                                         {"///", "---.json"},
                                         {" . . ", "Group.json"},
                                         {"Lower third", "Lower third.json"}})
    EXPECT_EQ(commands::free_preset_path(presets, c.name).filename(), c.file) << c.name;
  EXPECT_EQ(commands::shot_folder(std::nullopt), presets);
  EXPECT_EQ(commands::shot_folder("  "), presets);
  EXPECT_EQ(commands::shot_folder("../up"), presets / "---up");
  // Only letters and digits of any script and a few marks stay; other signs, ASCII or not, go.
  EXPECT_EQ(commands::shot_folder(" Été (2) · x∕y "), presets / "Été (2) - x-y");
}

// One character in, one character out: a letter or digit of any script, or one of the kept
// marks, stays in the first; only ASCII letters and digits stay in the second.
TEST(NameCleaners, EachCharacterStaysOrBecomesOneDash) {
  struct Case {
    std::string name, keep_punctuation, ascii;
  };
  for (const auto& c : std::vector<Case>{
           {"Lower third", "Lower third", "Lower-third"},
           {"Café (v2)_final-cut", "Café (v2)_final-cut", "Caf---v2--final-cut"},
           {"a/b\\c:d.e", "a-b-c-d-e", "a-b-c-d-e"},
           {"東京 ٣", "東京 ٣", "----"},
           {"x★y😀", "x-y-", "x-y-"},
           {std::string("ok\xff!"), "ok--", "ok--"},
           {"", "", ""},
       }) {
    EXPECT_EQ(commands::clean_name_keep_punctuation(c.name), c.keep_punctuation) << c.name;
    EXPECT_EQ(commands::clean_name_ascii(c.name), c.ascii) << c.name;
  }
}

}  // namespace
}  // namespace qm_desktop

namespace qm_desktop {
namespace {

// Three renderer sizes are the point of this test, so it draws three small frames (seconds on
// lavapipe).
TEST_F(ShotsTest, ShapePreviewsComeInTheThreeShapesInOrder) {
  const std::string group = add_group();
  t.ok("command_execute",
       {{"call", {{"command", "project_set_aspect"}, {"args", {{"aspect", "9:16"}}}}},
        {"merge", nullptr}});
  const json shapes = t.ok("shot_shapes", {{"groupId", group}});
  ASSERT_EQ(shapes.size(), 3u);
  struct Want {
    const char* shape;
    const char* probed;
  };
  const Want want[] = {
      {"16:9", "mjpeg,384,216\n"}, {"9:16", "mjpeg,384,682\n"}, {"1:1", "mjpeg,384,384\n"}};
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
