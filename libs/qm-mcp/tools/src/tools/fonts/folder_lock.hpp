// An exclusive lock that every process sharing the fonts folder honours: installs, pack downloads
// and the catalogue cache take it around their writes, so that two tool servers (or the desktop
// and a tool server) never write the same ".part" file or replace a file under each other.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "qm/mcp/server/fd.hpp"

namespace qm_mcp::fonts {

class FolderLock {
 public:
  // Waits until the lock named `name` in `folder` is free, creating the folder and the lock file
  // when missing; the system error's text when either can't be made.
  static std::expected<FolderLock, std::string> take(const std::filesystem::path& folder,
                                                     std::string_view name);

 private:
  explicit FolderLock(server::Fd fd) noexcept : fd_(std::move(fd)) {}
  server::Fd fd_;  // closing it releases the lock
};

// The lock files' names.
inline constexpr std::string_view install_lock_name = ".install.lock";
inline constexpr std::string_view packs_lock_name = ".packs.lock";
inline constexpr std::string_view catalogue_lock_name = ".catalog.json.lock";

}  // namespace qm_mcp::fonts
