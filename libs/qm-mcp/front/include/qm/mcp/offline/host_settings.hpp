// The person's settings file as the tool layer reads it (without the desktop program's settings
// service), the library folder it names, and per-item lock files that keep two processes from
// doing the same piece of cached work at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/server/fd.hpp"

namespace qm_mcp::host {

// "app.quillmont" in $XDG_CONFIG_HOME when absolute, else in ".config" under the home folder.
std::filesystem::path config_dir();

// QM_SETTINGS_FILE when set (taken unchanged), else "settings.json" in `config_dir`.
std::filesystem::path settings_file();

// The settings file's JSON; null when it is missing, unreadable or not JSON. Read afresh on
// every call.
nlohmann::json read_settings();

// "library.folder" when it is a text beginning with "/", else "Library" in the library root
// (QM_MCP_LIBRARY when set, else the videos folder).
std::filesystem::path library_folder();

// The process-wide folder of item locks; none until start-up names one.
void set_lock_folder(std::optional<std::filesystem::path> folder);
std::optional<std::filesystem::path> lock_folder();

// An open lock file; the item stays locked while it lives.
class ItemLock {
 public:
  explicit ItemLock(int fd) noexcept : fd_(fd) {}

 private:
  server::Fd fd_;
};

// "<item>.lock" in the lock folder, locked exclusively without waiting; none when no folder is
// set, the file can't be opened, or another open file holds it.
std::optional<ItemLock> take_lock(std::string_view item);

}  // namespace qm_mcp::host
