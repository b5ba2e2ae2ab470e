// The settings file as the tool layer reads it, the library folder it names, and item locks.
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/offline/host_settings.hpp"
#include "support/temp_env.hpp"

namespace offline_host_settings_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives each test its own temporary folder and points the settings file and the videos folder into
// it. The members are built before the constructor body runs, so env_ meets the variables before
// the body changes them, and dir_ already exists when settings() is called there.
class HostSettings : public ::testing::Test {
 protected:
  HostSettings()
      : env_({"QM_SETTINGS_FILE", "XDG_VIDEOS_DIR", "XDG_CONFIG_HOME", "HOME", "QM_MCP_LIBRARY"}) {
    ::unsetenv("QM_MCP_LIBRARY");
    ::setenv("QM_SETTINGS_FILE", settings().c_str(), 1);
    ::setenv("XDG_VIDEOS_DIR", (dir_.path() / "videos").c_str(), 1);
  }
  fs::path settings() const { return dir_.path() / "settings.json"; }
  // The stream is a temporary, closed at the end of the statement, so the text is on file before
  // the next read. Each call replaces the whole file.
  void write(const std::string& text) { std::ofstream(settings(), std::ios::trunc) << text; }

  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
};

TEST_F(HostSettings, LibraryFolderIsAnAbsoluteTextOrTheDefault) {
  const fs::path fallback = dir_.path() / "videos" / "Quillmont" / "Library";
  // Nothing has been written yet, so this is the missing file: settings read as null and the
  // default folder holds.
  EXPECT_TRUE(qm_mcp::host::read_settings().is_null());
  EXPECT_EQ(qm_mcp::host::library_folder(), fallback);
  // The key is one flat name with a dot in it, so the nested form doesn't count. A "~" isn't
  // expanded, and relative, empty or non-text values give the default too.
  const struct {
    const char* text;
    fs::path folder;
  } cases[] = {
      {R"({"library.folder": "/nowhere/Library"})", "/nowhere/Library"},
      {R"({"library.folder": "~/Library"})", fallback},
      {R"({"library.folder": "Library"})", fallback},
      {R"({"library.folder": ""})", fallback},
      {R"({"library.folder": 5})", fallback},
      {R"({"library": {"folder": "/nested"}})", fallback},
      {R"(["library.folder"])", fallback},
      {"{broken", fallback},
  };
  for (const auto& c : cases) {
    write(c.text);
    EXPECT_EQ(qm_mcp::host::library_folder(), c.folder) << c.text;
  }
  write("{broken");
  EXPECT_TRUE(qm_mcp::host::read_settings().is_null());
}

TEST_F(HostSettings, TheToolServersLibraryRootHoldsTheDefaultLibrary) {
  ::setenv("QM_MCP_LIBRARY", (dir_.path() / "root").c_str(), 1);
  // The root takes "Library" directly, without the "Quillmont" level used under the videos folder.
  EXPECT_EQ(qm_mcp::host::library_folder(), dir_.path() / "root" / "Library");
  write(R"({"library.folder": "/nowhere/Library"})");
  // A valid folder in the settings wins over the variable.
  EXPECT_EQ(qm_mcp::host::library_folder(), "/nowhere/Library");
  ::setenv("QM_MCP_LIBRARY", "", 1);
  write("{}");
  // An empty variable counts as unset.
  EXPECT_EQ(qm_mcp::host::library_folder(), dir_.path() / "videos" / "Quillmont" / "Library");
}

TEST_F(HostSettings, SettingsFileLivesInTheConfigurationFolder) {
  ::unsetenv("QM_SETTINGS_FILE");
  ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
  EXPECT_EQ(qm_mcp::host::settings_file(),
            dir_.path() / "config" / "app.quillmont" / "settings.json");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  ::setenv("HOME", dir_.path().c_str(), 1);
  // A relative XDG_CONFIG_HOME is ignored in favour of ".config" under HOME.
  EXPECT_EQ(qm_mcp::host::settings_file(),
            dir_.path() / ".config" / "app.quillmont" / "settings.json");
}

TEST_F(HostSettings, ItemLocksAreExclusive) {
  qm_mcp::host::set_lock_folder(std::nullopt);
  // Without a lock folder no lock can be had, so callers must check the result.
  EXPECT_FALSE(qm_mcp::host::take_lock("render-1").has_value());
  qm_mcp::host::set_lock_folder(dir_.path());
  {
    auto first = qm_mcp::host::take_lock("render-1");
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(fs::exists(dir_.path() / "render-1.lock"));
    // The lock holds even against a second take in the same process, while another item's lock
    // stays free.
    EXPECT_FALSE(qm_mcp::host::take_lock("render-1").has_value());
    EXPECT_TRUE(qm_mcp::host::take_lock("render-2").has_value());
  }
  // The first lock went out of scope with the block, which frees the item.
  EXPECT_TRUE(qm_mcp::host::take_lock("render-1").has_value());
  qm_mcp::host::set_lock_folder(dir_.path() / "missing");
  EXPECT_FALSE(qm_mcp::host::take_lock("render-1").has_value());
  // The lock folder is set through a free function and outlives the fixture, so it is cleared for
  // the tests that follow.
  qm_mcp::host::set_lock_folder(std::nullopt);
}

}  // namespace offline_host_settings_test
