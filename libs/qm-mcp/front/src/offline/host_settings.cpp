/*
 * Finds where the host keeps its settings, its library and its item locks. The path helpers work
 * from environment variables and the home folder, and read_settings turns the settings file into
 * JSON that library_folder consults on each call, so an edited file counts at once. The lock
 * folder is process-wide state behind a shared mutex; until set_lock_folder gives one, take_lock
 * hands out no lock.
 */
#include "qm/mcp/offline/host_settings.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/app_folders.hpp"

namespace qm_mcp::host {

namespace fs = std::filesystem;

namespace {

std::shared_mutex lock_folder_mutex;
std::optional<fs::path> configured_lock_folder;

}  // namespace

fs::path config_dir() {
  fs::path base;
  // A relative or empty XDG_CONFIG_HOME is passed over. With "/cfg" the result is
  // "/cfg/app.quillmont"; with "cfg" it falls back to ".config" under the home folder.
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && *v == '/')
    base = v;
  else
    base = home_dir() / ".config";
  return base / "app.quillmont";
}

fs::path settings_file() {
  if (const char* v = std::getenv("QM_SETTINGS_FILE")) return v;
  return config_dir() / "settings.json";
}

// A missing, unreadable or unparsable file comes back as JSON null, so callers test the type
// before looking up a key.
nlohmann::json read_settings() {
  std::ifstream in(settings_file(), std::ios::binary);
  if (!in) return nullptr;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return nullptr;
  auto value = qm_core::rec::parse_json(text);
  if (!value) return nullptr;
  return std::move(*value);
}

fs::path library_folder() {
  const nlohmann::json settings = read_settings();
  if (settings.is_object()) {
    // One flat key with a dot in its name, not a "folder" inside a "library" object.
    auto it = settings.find("library.folder");
    if (it != settings.end() && it->is_string()) {
      const auto& text = it->get_ref<const std::string&>();
      if (!text.empty() && text.front() == '/') return fs::path(text);
    }
  }
  // The tool server's library root stands in for the videos folder, as it does for projects.
  return library_root() / "Library";
}

void set_lock_folder(std::optional<fs::path> folder) {
  std::unique_lock guard(lock_folder_mutex);
  configured_lock_folder = std::move(folder);
}

std::optional<fs::path> lock_folder() {
  std::shared_lock guard(lock_folder_mutex);
  return configured_lock_folder;
}

// Doesn't wait for a holder: no lock folder, a failed open and a lock held elsewhere all give
// nullopt. Only an interrupted system call is tried again.
std::optional<ItemLock> take_lock(std::string_view item) {
  const auto folder = lock_folder();
  if (!folder) return std::nullopt;
  const fs::path file = *folder / (std::string(item) + ".lock");
  int fd = -1;
  do {
    // O_CLOEXEC keeps the descriptor out of programs this process starts; an inherited copy would
    // keep the flock held after this side closed its own.
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  ItemLock lock(fd);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno != EINTR) return std::nullopt;
  }
}

}  // namespace qm_mcp::host
