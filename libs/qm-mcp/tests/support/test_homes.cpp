// The tool server's tests run with a home of their own: a folder made for this run and removed
// at its end, so the project locks, settings, libraries and caches the tools write never land
// in the real home's data, config or cache folders. The XDG folder variables are cleared so the
// defaults under that home hold; a test that wants other folders sets them itself, as before.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "qm/core/folders.hpp"

namespace {

class TestHomes : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-mcp-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "could not make the tests' home folder";
      return;
    }
    home_ = pattern;
    if (const char* was = std::getenv("HOME")) real_home() = was;
    // The GPU driver's shader cache stays shared between the test runs, beside the pipelines'.
    if (const char* gpu = std::getenv("QM_GPU_CACHE_DIR");
        gpu && *gpu && !std::getenv("MESA_SHADER_CACHE_DIR"))
      ::setenv("MESA_SHADER_CACHE_DIR", (std::filesystem::path(gpu) / "mesa").c_str(), 1);
    ::setenv("HOME", home_.c_str(), 1);
    for (const char* name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
      ::unsetenv(name);
  }
  // The home the program was started with.
  static std::string& real_home() {
    static std::string home;
    return home;
  }
  void TearDown() override {
    if (home_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

 private:
  std::filesystem::path home_;
};

[[maybe_unused]] const auto* const kTestHomes = ::testing::AddGlobalTestEnvironment(new TestHomes);

TEST(TestHomes, TheToolsFoldersAreInTheRunsOwnHome) {
  const std::filesystem::path home = std::getenv("HOME");
  EXPECT_EQ(home.parent_path(), std::filesystem::temp_directory_path());
  EXPECT_TRUE(std::filesystem::is_directory(home));
  EXPECT_NE(home.string(), TestHomes::real_home());
  for (const std::filesystem::path& folder :
       {qm_core::folders::data_dir(), qm_core::folders::config_dir(),
        qm_core::folders::cache_dir()}) {
    EXPECT_TRUE(folder.string().starts_with(home.string() + "/")) << folder;
    if (!TestHomes::real_home().empty()) {
      EXPECT_FALSE(folder.string().starts_with(TestHomes::real_home() + "/")) << folder;
    }
  }
}

}  // namespace
