// Saved shots as files: duplicated, exported, imported, moved between folders, fetched from a
// synced folder's placeholder, and the whole presets folder moved; a saved shot file's poster,
// read back by ffprobe.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "qm/core/folders.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace shot_files_test {

using nlohmann::json;
using testing::TestApp;
namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct ShotFilesTest : ::testing::Test {
  void SetUp() override {
    presets = t.dir.path() / "Shots";
    ::setenv("QM_PRESETS_DIR", presets.c_str(), 1);
    t.ok("project_new", {{"title", "Shot files"}});
    fs::create_directories(presets);
  }
  void TearDown() override { ::unsetenv("QM_PRESETS_DIR"); }
  // A shot of the project's clips written straight to the presets folder, with a poster beside it.
  fs::path write_shot(const std::string& name, const fs::path& folder) {
    t.ok("command_execute",
         {{"call",
           {{"command", "preset_apply"}, {"args", {{"preset_id", "text.chrome"}, {"start", 0}}}}},
          {"merge", nullptr}});
    const json preset = {
        {"version", 2}, {"name", name}, {"clips", t.ok("project_get")["timeline"]["clips"]}};
    fs::create_directories(folder);
    const fs::path file = folder / (name + ".json");
    std::ofstream(file) << preset.dump(2);
    std::ofstream(fs::path(file).replace_extension("jpg")) << "poster of " << name;
    return file;
  }
  std::string code_of(const std::string& command, const json& args) {
    const auto r = t.call(command, args);
    EXPECT_FALSE(r.ok) << command << " " << args.dump();
    return r.value.is_object() ? r.value.value("code", r.value.value("message", std::string()))
                               : r.value.dump();
  }
  TestApp t;
  fs::path presets;
};

TEST_F(ShotFilesTest, DuplicatedExportedImportedAndMoved) {
  const fs::path intro = write_shot("Intro", presets);

  // A copy beside it, named after it, with its poster; a second copy takes the next number.
  const auto copy = t.ok("shot_duplicate", {{"path", intro.string()}});
  EXPECT_EQ(copy["name"], "Intro copy");
  EXPECT_EQ(fs::path(copy["path"].get<std::string>()), presets / "Intro copy.json");
  EXPECT_EQ(read_text(presets / "Intro copy.jpg"), "poster of Intro");
  EXPECT_EQ(fs::path(t.ok("shot_duplicate", {{"path", intro.string()}})["path"].get<std::string>())
                .filename(),
            "Intro copy 2.json");

  // Exported under the preset extension whatever the name asked; imported back as a new shot.
  const fs::path outside = t.dir.path() / "Out";
  fs::create_directories(outside);
  EXPECT_TRUE(
      t.ok("shot_export", {{"path", intro.string()}, {"dest", (outside / "intro.json").string()}})
          .is_null());
  ASSERT_TRUE(fs::exists(outside / "intro.qmpreset"));
  EXPECT_FALSE(fs::exists(outside / "intro.json"));
  EXPECT_EQ(json::parse(read_text(outside / "intro.qmpreset"))["name"], "Intro");
  const auto imported = t.ok("shot_import", {{"src", (outside / "intro.qmpreset").string()}});
  EXPECT_EQ(imported["name"], "Intro");
  EXPECT_EQ(fs::path(imported["path"].get<std::string>()), presets / "Intro 2.json");
  EXPECT_TRUE(imported["poster"].is_null()) << "no poster comes with an import";

  // Files that are no preset are refused by name, and nothing is added.
  std::ofstream(outside / "notes.txt") << "not json";
  std::ofstream(outside / "nameless.qmpreset") << R"({"version": 2, "clips": []})";
  const auto listed = t.ok("shots_list").size();
  for (const char* bad : {"notes.txt", "nameless.qmpreset", "missing.qmpreset"})
    EXPECT_EQ(code_of("shot_import", {{"src", (outside / bad).string()}}), "preset.notAPreset")
        << bad;
  EXPECT_EQ(t.ok("shots_list").size(), listed);

  // Moved into a folder with its poster; a shot of that file name already there stays, and the
  // moved one is numbered beside it.
  const auto moved = t.ok("shot_move", {{"path", intro.string()}, {"folder", "Openers"}});
  EXPECT_EQ(fs::path(moved["path"].get<std::string>()), presets / "Openers" / "Intro.json");
  EXPECT_EQ(moved["folder"], "Openers");
  EXPECT_FALSE(fs::exists(intro));
  EXPECT_EQ(read_text(presets / "Openers" / "Intro.jpg"), "poster of Intro");
  const std::string kept = read_text(presets / "Openers" / "Intro.json");
  const fs::path second = write_shot("Intro", presets);
  const auto numbered = t.ok("shot_move", {{"path", second.string()}, {"folder", "Openers"}});
  EXPECT_EQ(fs::path(numbered["path"].get<std::string>()), presets / "Openers" / "Intro 2.json");
  EXPECT_EQ(read_text(presets / "Openers" / "Intro.json"), kept);
  // Back to the top folder when no folder is given; moving where it already is changes nothing.
  EXPECT_EQ(fs::path(t.ok("shot_move", {{"path", moved["path"]}})["path"].get<std::string>()),
            presets / "Intro.json");
  EXPECT_EQ(fs::path(t.ok("shot_move", {{"path", (presets / "Intro.json").string()}})["path"]
                         .get<std::string>()),
            presets / "Intro.json");

  // Outside the presets folder, or through "..": refused before anything is read or written.
  const std::string escape =
      (presets / "Openers" / ".." / ".." / "Out" / "intro.qmpreset").string();
  for (const char* command : {"shot_duplicate", "shot_move", "shot_fetch"})
    EXPECT_EQ(code_of(command, {{"path", escape}}), "preset.notSaved") << command;
  EXPECT_EQ(code_of("shot_export", {{"path", (outside / "intro.qmpreset").string()},
                                    {"dest", (outside / "x").string()}}),
            "preset.notSaved");
  EXPECT_FALSE(fs::exists(outside / "x.qmpreset"));
}

TEST_F(ShotFilesTest, FetchedWhenTheSyncedFolderBringsItOver) {
  const fs::path intro = write_shot("Intro", presets);
  EXPECT_EQ(t.ok("shot_fetch", {{"path", intro.string()}})["name"], "Intro");
  // Only a placeholder here: the fetch waits until the file arrives.
  const fs::path late = presets / "Late.json";
  std::ofstream(presets / ".Late.json.icloud") << "";
  auto fetched =
      std::async(std::launch::async, [&] { return t.ok("shot_fetch", {{"path", late.string()}}); });
  EXPECT_EQ(fetched.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "it waits for the file";
  fs::copy_file(intro, presets / "Late.part");
  fs::rename(presets / "Late.part", late);
  EXPECT_EQ(fetched.get()["name"], "Intro");
  // Neither the file nor a placeholder: at once; a file that is no shot: unreadable.
  EXPECT_EQ(code_of("shot_fetch", {{"path", (presets / "Gone.json").string()}}),
            "preset.notDownloaded");
  std::ofstream(presets / "Bad.json") << "{\"hello\": 1}";
  EXPECT_EQ(code_of("shot_fetch", {{"path", (presets / "Bad.json").string()}}),
            "preset.unreadable");
}

TEST_F(ShotFilesTest, PresetsFolderMovesWithItsShots) {
  write_shot("Intro", presets / "Openers");
  fs::create_directories(presets / "Preset files");
  std::ofstream(presets / "Preset files" / "logo.txt") << "logo";

  struct Refusal {
    std::string path, words;
  };
  for (const auto& r : std::vector<Refusal>{
           {"relative/Shots", "Choose a folder."},
           {"   ", "Choose a folder."},
           {(presets / "Inner").string(),
            "Choose a folder outside the presets folder (not in it or around it)."},
           {t.dir.path().string(),
            "Choose a folder outside the presets folder (not in it or around it)."}}) {
    const auto refused = t.call("presets_folder_set", {{"path", r.path}});
    EXPECT_FALSE(refused.ok) << r.path;
    EXPECT_EQ(refused.value.value("message", std::string()), r.words) << r.path;
  }
  EXPECT_FALSE(fs::exists(presets / "Inner"));
  EXPECT_FALSE(qm_core::folders::presets_dir_from_pointer());

  // Brand kits whose favourites name shots of the presets folder; a kit that isn't JSON stays.
  const fs::path library = t.dir.path() / "Library";
  t.ok("settings_set", {{"key", "library.folder"}, {"value", library.string()}});
  const fs::path kit = library / "Brands" / "Acme";
  fs::create_directories(kit);
  const fs::path outside_shot = t.dir.path() / "Shots kept" / "Other.json";
  std::ofstream(kit / "brand.json") << json{
      {"name", "Acme"},
      {"favourites",
       {"text.chrome", (presets / "Openers" / "Intro.json").string(),
        (presets / "Openers" / ".." / "Loose.json").string(), outside_shot.string(),
        presets.string(), 7}}}.dump();
  const fs::path broken = library / "Brands" / "Broken";
  fs::create_directories(broken);
  std::ofstream(broken / "brand.json") << "{\"favourites\": [\"" << (presets / "A.json").string();
  const fs::path untouched = library / "Brands" / "Plain";
  fs::create_directories(untouched);
  const std::string plain = json{{"name", "Plain"}, {"favourites", {"shape.circle"}}}.dump();
  std::ofstream(untouched / "brand.json") << plain;

  // Everything is copied over, the old files stay, and the choice is recorded.
  const fs::path moved = t.dir.path() / "Elsewhere" / "My shots";
  EXPECT_EQ(t.ok("presets_folder_set", {{"path", "  " + moved.string() + " "}}), moved.string());
  // Paths of shots inside the old folder now name them in the new one; the rest is kept.
  const json rebased = json::parse(read_text(kit / "brand.json"));
  EXPECT_EQ(rebased["name"], "Acme");
  EXPECT_EQ(rebased["favourites"],
            json({"text.chrome", (moved / "Openers" / "Intro.json").string(),
                  (moved / "Loose.json").string(), outside_shot.string(), presets.string(), 7}));
  EXPECT_NE(read_text(kit / "brand.json").find("\n  \"name\""), std::string::npos)
      << "two-space indentation";
  EXPECT_EQ(read_text(untouched / "brand.json"), plain);
  EXPECT_EQ(read_text(broken / "brand.json").substr(0, 16), "{\"favourites\": [");
  EXPECT_FALSE(fs::exists(kit / "brand.json.part"));
  EXPECT_EQ(json::parse(read_text(moved / "Openers" / "Intro.json"))["name"], "Intro");
  EXPECT_EQ(read_text(moved / "Openers" / "Intro.jpg"), "poster of Intro");
  EXPECT_EQ(read_text(moved / "Preset files" / "logo.txt"), "logo");
  EXPECT_TRUE(fs::exists(presets / "Openers" / "Intro.json"));
  EXPECT_EQ(qm_core::folders::presets_dir_from_pointer(), moved);
  // A file already in the new folder is not overwritten by a second move.
  std::ofstream(moved / "Preset files" / "logo.txt") << "mine";
  EXPECT_EQ(t.ok("presets_folder_set", {{"path", moved.string()}}), moved.string());
  EXPECT_EQ(read_text(moved / "Preset files" / "logo.txt"), "mine");

  // Choosing the default folder removes the recorded choice.
  ::unsetenv("QM_PRESETS_DIR");
  const fs::path fallback = qm_core::folders::default_presets_dir();
  ::setenv("QM_PRESETS_DIR", presets.c_str(), 1);
  EXPECT_EQ(t.ok("presets_folder_set", {{"path", fallback.string()}}), fallback.string());
  EXPECT_FALSE(qm_core::folders::presets_dir_from_pointer());
}

std::string probe(const fs::path& file) { return testing::probe_picture(file.string()); }

TEST_F(ShotFilesTest, PicturesOfAShotFileAndOfOneClipAfterEdits) {
  const fs::path intro = write_shot("Intro", presets);
  const auto picture = [&](const std::string& command, const json& args, const fs::path& out) {
    auto reply = front::call_command(*t.app, base::IpcCall{command, args, "main"});
    ASSERT_TRUE(reply && reply->ok) << command << ": " << (reply ? reply->json().dump() : "");
    ASSERT_TRUE(reply->bytes);
    std::ofstream(out, std::ios::binary) << reply->bytes->bytes;
  };
  // The shot file's poster, cropped to what shows, written beside the shot in place of the old one.
  picture("shot_file_poster", {{"path", intro.string()}}, t.dir.path() / "shot.jpg");
  EXPECT_EQ(probe(t.dir.path() / "shot.jpg").substr(0, 10), "mjpeg,768,");
  EXPECT_EQ(read_text(t.dir.path() / "shot.jpg"),
            read_text(fs::path(intro).replace_extension("jpg")));
  // A frame of one clip after edits: its id unknown, or an edit refused, is answered before
  // anything is drawn (the drawing is the poster worker's, as above).
  const json clip = t.ok("project_get")["timeline"]["clips"][0];
  EXPECT_EQ(
      code_of("media_shot_frame", {{"clipId", "gone"}, {"at", 0}, {"commands", json::array()}}),
      "media.unavailable");
  const auto refused =
      t.call("media_shot_frame",
             {{"clipId", clip["id"]},
              {"at", 0},
              {"commands", json::array({{{"command", "clip_move"}, {"args", {{"to", 1}}}}})}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.value.value("message", std::string()).find("clip_ids"), std::string::npos)
      << refused.value.dump();
}

}  // namespace shot_files_test
}  // namespace qm_desktop
