// The program's folders from the environment, the two pointer files, files installed beside
// the program, and safe file names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qm/core/folders.hpp"

namespace base_folders_test {

namespace fs = std::filesystem;
namespace folders = qm_core::folders;

// Sets (or, given none, clears) environment variables for one test and puts them back after.
class Env {
 public:
  void set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    // The old value is copied before the variable changes, since the pointer from `getenv` may not
    // survive `setenv`. Setting one name twice saves two entries.
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  // Replays newest first, so a name set several times ends at its oldest value: XDG_CONFIG_HOME
  // saved as its outer value, then as unset, then as /etc/xdg-test is put back through these in
  // reverse.
  ~Env() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  // Name and earlier value, in order of change; no value means the variable wasn't set, which is
  // kept apart from set but empty.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A fresh home folder with the XDG variables cleared, so every folder follows from it.
class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("QM_TEST_WORK_DIR");
    // Test name and process id make the folder distinct, as in `folders-PointerWriters-4242`, so
    // test processes running side by side don't delete each other's files.
    home_ =
        fs::path(root ? root : fs::temp_directory_path().string()) /
        ("folders-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    env_.set("HOME", home_.string());
    for (const char* v :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "QM_CACHE_DIR", "QM_PRESETS_DIR"})
      env_.set(v, std::nullopt);
  }
  // Runs while HOME still names this folder; the variables come back later, when `env_` is
  // destroyed with the fixture.
  void TearDown() override { fs::remove_all(home_); }

  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The unnamed stream closes at the end of the statement, so the text is in the file before the
    // next call reads it.
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path home_;
  Env env_;
};

TEST_F(FoldersTest, PlatformFoldersComeFromXdgOrTheHome) {
  EXPECT_EQ(folders::config_dir(), home_ / ".config" / "app.quillmont");
  EXPECT_EQ(folders::data_dir(), home_ / ".local/share" / "app.quillmont");
  EXPECT_EQ(folders::default_cache_dir(), home_ / ".cache" / "app.quillmont");
  EXPECT_EQ(folders::videos_dir(), home_ / "Videos" / "Quillmont");
  EXPECT_EQ(folders::default_presets_dir(), home_ / "Videos" / "Quillmont" / "Shots");
  // Compared with `cache_dir()` and not with a path under `home_`, because that folder is settled
  // once per process and an earlier test may have settled it.
  EXPECT_EQ(folders::stickers_dir(), folders::cache_dir() / "Stickers");
  EXPECT_EQ(folders::sticker_file_path("happy"), folders::stickers_dir() / "happy.png");

  env_.set("XDG_CONFIG_HOME", "/etc/xdg-test");
  env_.set("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored
  EXPECT_EQ(folders::config_dir(), fs::path("/etc/xdg-test/app.quillmont"));
  EXPECT_EQ(folders::default_cache_dir(), home_ / ".cache" / "app.quillmont");

  // The videos folder of the user directories file.
  env_.set("XDG_CONFIG_HOME", std::nullopt);
  // Looked for under the config home, so the variable has to be cleared first. The comment line
  // and the desktop entry must be passed over, and `$HOME` replaced by the home folder.
  write(home_ / ".config" / "user-dirs.dirs",
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_VIDEOS_DIR=\"$HOME/Films\"\n");
  EXPECT_EQ(folders::videos_dir(), home_ / "Films" / "Quillmont");
  write(home_ / ".config" / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"/srv/videos\"\n");
  EXPECT_EQ(folders::videos_dir(), fs::path("/srv/videos/Quillmont"));
}

TEST_F(FoldersTest, HomeFallsBackToUserProfileThenNothing) {
  env_.set("HOME", std::nullopt);
  env_.set("USERPROFILE", "/profiles/ann");
  EXPECT_EQ(folders::home_dir(), fs::path("/profiles/ann"));
  env_.set("USERPROFILE", std::nullopt);
  EXPECT_EQ(folders::home_dir(), fs::path());
  // With no home at all the folders are relative, used as they are.
  EXPECT_EQ(folders::data_dir(), fs::path(".local/share/app.quillmont"));
}

TEST_F(FoldersTest, PresetsFolderFromTheVariableThePointerOrTheDefault) {
  EXPECT_EQ(folders::presets_dir(), folders::default_presets_dir());
  // The spaces in front and the line break at the end have to be trimmed off before the path is
  // used.
  write(folders::data_dir() / "presets-folder.txt", "  /media/shots\n");
  EXPECT_EQ(folders::presets_dir_from_pointer(), fs::path("/media/shots"));
  EXPECT_EQ(folders::presets_dir(), fs::path("/media/shots"));
  write(folders::data_dir() / "presets-folder.txt", "shots");
  EXPECT_EQ(folders::presets_dir_from_pointer(), std::nullopt);
  EXPECT_EQ(folders::presets_dir(), folders::default_presets_dir());
  // The variable is taken as it stands, unlike the pointer, where a relative path counts as none:
  // here a relative path is kept, and a set but empty one gives an empty path instead of the
  // default.
  for (const char* value : {"relative/shots", ""}) {
    env_.set("QM_PRESETS_DIR", value);
    EXPECT_EQ(folders::presets_dir(), fs::path(value));
  }
}

TEST_F(FoldersTest, PointerWriters) {
  // Removing a pointer that isn't there succeeds and makes nothing.
  ASSERT_TRUE(folders::set_cache_dir_pointer(std::nullopt));
  EXPECT_FALSE(fs::exists(folders::data_dir()));

  ASSERT_TRUE(folders::set_cache_dir_pointer(fs::path("/big/disk/cache")));
  std::ifstream in(folders::data_dir() / "cache-folder.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "/big/disk/cache");
  EXPECT_EQ(folders::configured_cache_dir(), fs::path("/big/disk/cache"));
  EXPECT_FALSE(fs::exists(folders::data_dir() / "cache-folder.tmp"));

  ASSERT_TRUE(folders::set_presets_dir_pointer(fs::path("/big/disk/shots")));
  EXPECT_EQ(folders::presets_dir(), fs::path("/big/disk/shots"));
  ASSERT_TRUE(folders::set_presets_dir_pointer(std::nullopt));
  EXPECT_EQ(folders::presets_dir(), folders::default_presets_dir());

  // The pointer still names /big/disk/cache here, so this shows that the variable goes before it.
  env_.set("QM_CACHE_DIR", "anything");
  EXPECT_EQ(folders::configured_cache_dir(), fs::path("anything"));
}

TEST_F(FoldersTest, CacheFolderIsReadOncePerProcess) {
  // Whichever value this process settled on first; the test asks only that it stays the same after
  // both sources change.
  const fs::path first = folders::cache_dir();
  ASSERT_TRUE(folders::set_cache_dir_pointer(fs::path("/elsewhere")));
  env_.set("QM_CACHE_DIR", "/elsewhere/too");
  EXPECT_EQ(folders::cache_dir(), first);
}

TEST(Folders, ProgramResourceBesideTheProgram) {
  const fs::path program = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(folders::program_resource_path(program.filename().string()), program);
  EXPECT_EQ(folders::program_resource_path("no-such-file-" + std::to_string(::getpid())),
            std::nullopt);
  // The installed layout: <prefix>/lib/Quillmont/lib/<name>.
  const std::string name = "resource-" + std::to_string(::getpid());
  // Spelled with the `..` left in, as paths compare by their parts: the function has to return
  // this very spelling, not a shortened one.
  const fs::path lib = program.parent_path() / ".." / "lib" / "Quillmont" / "lib";
  fs::create_directories(lib);
  std::ofstream(lib / name) << "x";
  EXPECT_EQ(folders::program_resource_path(name), lib / name);
  fs::remove(lib / name);
}

TEST(Folders, SafeFileNames) {
  // Each bad character gives one dash. Spaces and dots go from both ends, which can leave nothing,
  // as for `....`. Device names get an underscore even before an extension, but COM10 isn't one,
  // as those names end in a single digit. U+0085 is two bytes in UTF-8 yet gives one dash, so
  // whole characters are replaced, not bytes.
  const std::pair<std::string, std::string> rows[] = {
      {"a/b:c?", "a-b-c-"},
      {" ..Intro.. ", "Intro"},
      {"con.txt", "_con.txt"},
      {"COM1", "_COM1"},
      {"COM10", "COM10"},
      {"lpt9.log", "_lpt9.log"},
      {"....", ""},
      {"tab\there", "tab-here"},
      {"x\u0085y", "x-y"},  // a C1 control character
      {"\"quoted\" <tags> | pipe\\ *", "-quoted- -tags- - pipe- -"},
      {"Café — notes", "Café — notes"},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(folders::safe_file_name(text), want) << text;
}

}  // namespace base_folders_test
