/*
 * Locks a named file with flock and hands its descriptor to the returned `FolderLock`, whose
 * lifetime is the lock's.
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

std::expected<FolderLock, std::string> FolderLock::take(const fs::path& folder,
                                                        std::string_view name) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  const fs::path file = folder / std::string(name);
  int fd = -1;
  do {
    // O_CLOEXEC keeps programs started meanwhile from inheriting the descriptor and so holding the
    // lock on.
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(std::system_category().message(errno));
  // Owned from here, so the error return below closes it too.
  server::Fd lock(fd);
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return std::unexpected(std::system_category().message(errno));
  return FolderLock(std::move(lock));
}

}  // namespace qm_mcp::fonts
