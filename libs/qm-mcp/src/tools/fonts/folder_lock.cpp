/*
 * Holds an exclusive lock on a named file inside a folder, creating both when needed, for as long
 * as the owning object lives. Taking it waits until any other holder lets go.
 */
#include "tools/fonts/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace qm_mcp::fonts {

namespace fs = std::filesystem;

std::expected<FolderLock, std::string> FolderLock::take(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  const fs::path file = folder / std::string(name);
  int fd = -1;
  do {
    // Close-on-exec keeps a started program from inheriting the descriptor and holding the lock
    // beyond this object's life.
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(std::system_category().message(errno));
  // Owns the descriptor from here, so a failed flock below still closes it.
  FolderLock lock(fd);
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return std::unexpected(std::system_category().message(errno));
  return lock;
}

// The source is left at -1, so its destructor closes nothing.
FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Closing the descriptor releases the lock.
FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace qm_mcp::fonts
