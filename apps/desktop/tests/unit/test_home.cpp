// The tests run in a home folder of their own, so nothing they do (cache files, the Trash, the
// notices file) lands in the person's.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct TestHome {
  TestHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "qm-desktop-home-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    ::setenv("HOME", path.c_str(), 1);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "QM_CACHE_DIR"})
      ::unsetenv(v);
    // Update checks ask a closed port on this computer, never the program's own servers.
    ::setenv("QM_UPDATE_URL", "http://127.0.0.1:9/latest.json", 1);
    ::setenv("QM_LANGUAGES_URL", "http://127.0.0.1:9/languages", 1);
  }
  ~TestHome() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

const TestHome home;

}  // namespace
