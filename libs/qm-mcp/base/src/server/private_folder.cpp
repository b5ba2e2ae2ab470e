/*
 * Checks and creates folders closed to other users, and asks the kernel who is at the far end of a
 * socket. The folder functions judge the entry itself with lstat, so a link to a good folder is
 * still refused.
 */
#include "server/private_folder.hpp"

#include <fmt/core.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>

#include "server/io.hpp"

namespace qm_mcp::bridge {

namespace {

std::string text(const std::filesystem::path& p) { return p.string(); }

}  // namespace

bool is_private_folder(const std::filesystem::path& folder) {
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) {
    // Missing parents get the default permissions; only the last folder is made private.
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec)
      return std::unexpected(
          fmt::format("can't create {}: {}", text(folder.parent_path()), ec.message()));
  }
  // An entry that already exists is no error yet: the checks below decide whether it will do.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(
        fmt::format("can't create {}: {}", text(folder), server::system_error_text(errno)));
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0)
    return std::unexpected(
        fmt::format("can't read {}: {}", text(folder), server::system_error_text(errno)));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(fmt::format("{} is not a folder", text(folder)));
  if (st.st_uid != ::geteuid())
    return std::unexpected(fmt::format("{} belongs to another user", text(folder)));
  // Mode 0755 leaves 055 under the mask and is reset to 0700; 0700 leaves 0 and isn't touched.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return std::unexpected(fmt::format("can't close {} to others: {}", text(folder),
                                       server::system_error_text(errno)));
  return {};
}

std::optional<uid_t> peer_uid(int socket_fd) {
  struct ucred cred{};
  socklen_t len = sizeof cred;
  // A short answer counts as failure, as the zeroed uid would otherwise read as root.
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
    return std::nullopt;
  return cred.uid;
}

}  // namespace qm_mcp::bridge
