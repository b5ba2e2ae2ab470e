// Library files that left their place are found where the asset library keeps them now: a move
// the library recorded, and a file moved into one of its folders by hand (found by its name);
// files still in place, and missing files that were never the library's (even when it holds one
// of the same name), are not answered. Nothing changes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "qm/library/assets/move.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(MediaFindMoved, FilesTheLibraryMovedOrHoldsUnderTheirName) {
  testing::TestApp t;
  const fs::path library = t.dir.path() / "Library", outside = t.dir.path() / "Footage";
  fs::create_directories(library);
  fs::create_directories(outside);
  t.ok("settings_set", {{"key", "library.folder"}, {"value", library.string()}});
  t.ok("project_new", {{"title", "Moved"}});

  const auto tone = [](const fs::path& file) {
    ASSERT_EQ(testing::run_child({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                  "-i", "sine=frequency=330:duration=1", file.string()})
                  .status,
              0);
  };
  // In the library, then moved by the library into a sub-folder (the move is recorded).
  tone(library / "bell.wav");
  // In the library, then moved into a sub-folder by hand.
  tone(library / "whoosh.wav");
  // Stays where it is.
  tone(outside / "steady.wav");
  // Outside the library, gone; the library has another file of that name.
  tone(outside / "gone.wav");
  const std::vector<std::string> paths = {
      (library / "bell.wav").string(), (library / "whoosh.wav").string(),
      (outside / "steady.wav").string(), (outside / "gone.wav").string()};
  t.ok("media_import_files", {{"paths", paths}});
  const json media = t.ok("project_get")["media"];
  ASSERT_EQ(media.size(), 4u);
  std::map<std::string, std::string> id_of;
  for (const auto& m : media)
    id_of[fs::path(m["path"].get<std::string>()).filename().string()] = m["id"];

  EXPECT_EQ(t.ok("media_find_moved"), json::array()) << "every file in place";

  const std::vector<fs::path> bell = {library / "bell.wav"};
  ASSERT_TRUE(qm_library::assets::move_assets(library, bell, "Sounds/Bells"));
  fs::create_directories(library / "Sounds" / "Air");
  fs::rename(library / "whoosh.wav", library / "Sounds" / "Air" / "whoosh.wav");
  fs::rename(outside / "gone.wav", library / "Sounds" / "gone.wav");
  const json before = t.ok("project_get");

  const json found = t.ok("media_find_moved");
  EXPECT_EQ(found, json::array({
                       {{"media_id", id_of["bell.wav"]},
                        {"path", (library / "Sounds" / "Bells" / "bell.wav").string()}},
                       {{"media_id", id_of["whoosh.wav"]},
                        {"path", (library / "Sounds" / "Air" / "whoosh.wav").string()}},
                   }));
  EXPECT_EQ(t.ok("project_get"), before) << "the project is not changed";
}

// The speech clean-up plan through the bridge: the planner's refusal as an application error,
// an unreadable request as the argument error naming the request's form; nothing changes.
TEST(SpeechCleanupPlanCommand, RefusalsAndNothingChanged) {
  testing::TestApp t;
  t.ok("project_new", {{"title", "Talk"}});
  const json before = t.ok("project_get");
  const auto untranscribed = t.call("speech_cleanup_plan", {{"request", {{"kind", "dead_air"}}}});
  ASSERT_FALSE(untranscribed.ok);
  EXPECT_TRUE(untranscribed.value.is_object()) << untranscribed.value;
  const auto unread = t.call("speech_cleanup_plan", {{"request", {{"kind", "pauses"}}}});
  ASSERT_FALSE(unread.ok);
  ASSERT_TRUE(unread.value.is_string()) << unread.value;
  EXPECT_TRUE(unread.value.get<std::string>().starts_with(
      "invalid args `request` for command `speech_cleanup_plan`: unknown variant `pauses`"))
      << unread.value;
  const auto not_a_request = t.call("speech_cleanup_plan", {{"request", "dead_air"}});
  ASSERT_FALSE(not_a_request.ok);
  EXPECT_EQ(not_a_request.value,
            "invalid args `request` for command `speech_cleanup_plan`: invalid type: string "
            "\"dead_air\", expected "
            "internally tagged enum CleanupRequest");
  EXPECT_EQ(t.ok("project_get"), before);
}

}  // namespace
}  // namespace qm_desktop
