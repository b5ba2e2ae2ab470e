// Clearing unused mattes from the storage page: files that a saved project or the open one
// names stay, the rest go and are counted, and empty subject folders disappear.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/folders.hpp"
#include "support/child.hpp"
#include "support/files.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_desktop::testing::write_file;
using testing::TestApp;

// Three projects are built through the app's own commands, each with one matte on its only media
// item, and then the clearing runs twice. The files differ in size so that the freed total shows
// which of them were deleted.
TEST(StorageClearMattes, OnlyMattesNoProjectNamesAreDeletedAndCounted) {
  TestApp t;
  const fs::path cache = qm_core::folders::cache_dir() / "mattes";
  const fs::path videos = qm_core::folders::videos_dir() / "Mattes";
  // The matte command needs a media item to act on, so one grey 16x16 frame is drawn for each
  // project to import; without it the test stops here.
  ASSERT_EQ(testing::run_child({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                "-i", "color=gray:size=16x16", "-frames:v", "1",
                                (t.base / "clip.png").string()})
                .status,
            0);
  // A new project holds just the one import, so its media is at index 0.
  const auto matte_of_a_new_project = [&](const std::string& title, const std::string& matte) {
    t.ok("project_new", {{"title", title}});
    t.ok("media_import_files", {{"paths", {(t.base / "clip.png").string()}}});
    const json media = t.ok("project_get")["media"][0];
    t.ok("command_execute", {{"call",
                              {{"command", "media_set_matte"},
                               {"args", {{"media_id", media["id"]}, {"matte", matte}}}}}});
  };
  write_file(cache / "saved.png", std::string(1000, 's'));
  write_file(cache / "open.png", std::string(2000, 'o'));
  write_file(cache / "old.png", std::string(300, 'x'));
  write_file(videos / "Subjects/kept/cut.png", std::string(50, 'k'));
  write_file(videos / "Subjects/gone/cut.png", std::string(70, 'g'));
  // Holds no file from the start, so its removal must add nothing to the total.
  fs::create_directories(videos / "Subjects/empty");
  matte_of_a_new_project("Saved", (cache / "saved.png").string());
  t.ok("project_save");
  // Named relative to the "Mattes" folder, where the other two are full paths: both forms must
  // protect a file.
  matte_of_a_new_project("Other", "Subjects/kept/cut.png");
  t.ok("project_save");
  // Must come last, so that this project is still the open one when the clearing runs.
  matte_of_a_new_project("Open", (cache / "open.png").string());  // never saved

  const json freed = t.ok("storage_clear_mattes");
  // old.png (300) plus gone/cut.png (70) makes 370 bytes.
  EXPECT_EQ(freed, 300 + 70);
  EXPECT_TRUE(fs::exists(cache / "saved.png"));
  EXPECT_TRUE(fs::exists(cache / "open.png"));
  EXPECT_FALSE(fs::exists(cache / "old.png"));
  EXPECT_TRUE(fs::exists(videos / "Subjects/kept/cut.png"));
  EXPECT_FALSE(fs::exists(videos / "Subjects/gone/cut.png"));
  EXPECT_FALSE(fs::exists(videos / "Subjects/empty"));
  // Nothing unused is left: a second run frees nothing.
  EXPECT_EQ(t.ok("storage_clear_mattes"), 0);
}

}  // namespace
}  // namespace qm_desktop
