// `project_save` right after the save that follows an edit: the file already holds the document,
// so it is left as it is; a file changed, touched or removed since still goes through the save
// and its checks.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "support/file_clock.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace offline_save_again_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_mcp::offline::FileHost;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Sets up a library in a temporary folder, with data, activity log and settings beside it. The
// tests call the tools on a FileHost directly, without a router, so what they see is the host's
// own saving.
class SaveAgainTest : public ::testing::Test {
 protected:
  SaveAgainTest() : env_({"XDG_DATA_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"}) {
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_.path() / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_.path() / "settings.json").c_str(), 1);
  }
  std::unique_ptr<FileHost> make_host() {
    return std::make_unique<FileHost>(dir_.path() / "library" / "Projects",
                                      dir_.path() / "library" / "Exports");
  }
  static json call(FileHost& host, std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host, name, std::move(args));
  }
  // Uses EXPECT because ASSERT can't be used in a function that returns a value. If the edit
  // failed, the lookup of the new clip's id would then throw.
  static std::string add_text(FileHost& host, const std::string& text) {
    const json added = call(host, "clip_add_text", {{"text", text}, {"start", 0}});
    EXPECT_FALSE(is_error(added)) << added.dump();
    return first_json(added).at("added_clip_ids").at(0).get<std::string>();
  }
  // Reads the raw bytes, so comparisons are exact. A file that can't be opened reads as empty
  // text.
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The word struct is needed here, because the function stat hides the type of the same name.
  static struct stat stat_of(const fs::path& file) {
    struct stat st{};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st;
  }

  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
};

TEST_F(SaveAgainTest, LeavesTheFileTheLastSaveWrote) {
  auto host = make_host();
  const json made = call(*host, "project_new", {{"title", "Again"}});
  ASSERT_FALSE(is_error(made)) << made.dump();
  const std::string package = first_json(made).at("path");
  const fs::path file = fs::path(package) / "project.json";

  const std::string one = add_text(*host, "one");
  // Lets the save that follows the edit finish first. Otherwise it could land after the times
  // below are taken and look like a write by project_save.
  host->settle();
  const struct stat before = stat_of(file);
  // Past the last write on a coarse file clock, so a write would show.
  qm_mcp_test::wait_for_file_clock_past(dir_.path(), before.st_ctim);
  for (int i = 0; i < 2; ++i) {
    const json saved = call(*host, "project_save");
    ASSERT_FALSE(is_error(saved)) << saved.dump();
    EXPECT_EQ(first_json(saved), json({{"saved", package}}));
  }
  const struct stat after = stat_of(file);
  // A file put in place by a rename would have another inode, and a write in place would move the
  // change time, so together these rule out both kinds of save.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);

  // An edit whose save may still run: the save waits for it and then holds both clips.
  const std::string two = add_text(*host, "two");
  // There is no settle() before this call on purpose, so project_save may meet a save still under
  // way.
  ASSERT_FALSE(is_error(call(*host, "project_save")));
  const auto doc = qm_core::rec::parse_json(read(file));
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ((*doc)["timeline"]["clips"].size(), 2u);
  // An undo is a change like any other.
  ASSERT_FALSE(is_error(call(*host, "history_undo")));
  ASSERT_FALSE(is_error(call(*host, "project_save")));
  // Back from two clips to one: the undo reached the file, so the skipping of needless saves
  // didn't swallow it.
  EXPECT_EQ((*qm_core::rec::parse_json(read(file)))["timeline"]["clips"].size(), 1u);
}

// What happened to "project.json" after the last save, with no edit since, and what the next
// `project_save` does about it.
TEST_F(SaveAgainTest, AFileChangedSinceStillGoesThroughTheSave) {
  struct Case {
    const char* what;
    // Plays the other program. An ASSERT that fails in one of these only leaves the function, not
    // the test.
    std::function<void(const fs::path&)> outside;
    bool refused;
  };
  const Case cases[] = {
      {"rewritten in place, its times put back",
       [](const fs::path& file) {
         struct stat st{};
         ASSERT_EQ(::stat(file.c_str(), &st), 0);
         std::string text = read(file);
         const std::size_t at = text.find("\"Kept\"");
         ASSERT_NE(at, std::string::npos);
         // at is the opening quote, so at + 1 is the K: "Kept" becomes "Lept". The length stays
         // the same, so the size gives nothing away.
         text[at + 1] = 'L';
         {
           // Opening for both reading and writing keeps the file and its inode instead of emptying
           // it. The block closes the stream before the times are put back, since a later flush
           // would move them again.
           std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
           out.write(text.data(), static_cast<std::streamsize>(text.size()));
         }
         // Access and modification times can be set back, but the change time can't, so it still
         // moves.
         const timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
       },
       true},
      {"touched",
       [](const fs::path& file) {
         // UTIME_NOW in the nanoseconds asks for the current time, and the seconds are then
         // ignored. Only the times change, so the save has nothing to refuse.
         const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), now, 0), 0);
       },
       false},
      {"removed", [](const fs::path& file) { ASSERT_TRUE(fs::remove(file)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto host = make_host();
    const json made = call(*host, "project_new", {{"title", "Kept"}});
    ASSERT_FALSE(is_error(made)) << made.dump();
    const fs::path file = fs::path(first_json(made).at("path").get<std::string>()) / "project.json";
    add_text(*host, "one");
    host->settle();
    const std::string written = read(file);
    // On a coarse clock the outside change could otherwise get the same change time as the last
    // save and go unnoticed.
    qm_mcp_test::wait_for_file_clock_past(dir_.path(), stat_of(file).st_ctim);
    c.outside(file);

    const json saved = call(*host, "project_save");
    if (c.refused) {
      ASSERT_TRUE(is_error(saved)) << saved.dump();
      EXPECT_NE(first_text(saved).find("was changed by someone else since it was opened here"),
                std::string::npos)
          << first_text(saved);
      // The refused save left the other program's version in place.
      EXPECT_NE(read(file), written);
    } else {
      ASSERT_FALSE(is_error(saved)) << saved.dump();
      // The touched file still holds the same bytes, and the removed one is back with exactly what
      // the last save wrote.
      EXPECT_EQ(read(file), written);
    }
  }
}

}  // namespace offline_save_again_test
