/*
 * Opens a Unix stream socket at a path and hands out connections made by this user's own
 * processes, and writes and removes a pid file. Opening goes in a fixed order: private parent
 * folder, old socket file removed, bind, permissions, listen. Failures come back as text naming
 * the path and the system error.
 */
#include "qm/mcp/server/link_listener.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "server/io.hpp"
#include "server/private_folder.hpp"
#include "server/unix_address.hpp"

namespace qm_mcp::bridge {

namespace {

std::string failed(std::string_view what, const std::filesystem::path& path, int err) {
  return fmt::format("can't {} {}: {}", what, path.string(), server::system_error_text(err));
}

}  // namespace

std::expected<LinkListener, std::string> LinkListener::open(const std::filesystem::path& socket) {
  auto address = unix_address(socket);
  if (!address) return std::unexpected(fmt::format("socket path too long: {}", socket.string()));
  if (socket.has_parent_path()) {
    if (auto made = make_private_folder(socket.parent_path()); !made)
      return std::unexpected(made.error());
  }
  struct stat st{};
  // A socket file left at the path would make bind fail, so it is removed first. lstat doesn't
  // follow a link, so a link counts as something in the way, as a plain file does.
  if (::lstat(socket.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode))
      return std::unexpected(fmt::format("{} is in the way: not a socket", socket.string()));
    if (::unlink(socket.c_str()) != 0) return std::unexpected(failed("remove", socket, errno));
  }
  server::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(failed("open a socket for", socket, errno));
  // umask is process-wide: narrowed only for the bind, so a file another thread creates meanwhile
  // is at worst private too.
  const mode_t old_mask = ::umask(077);
  const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  // Kept at once, before another call can change errno.
  const int bind_errno = errno;
  ::umask(old_mask);
  if (bound != 0) return std::unexpected(failed("bind", socket, bind_errno));
  if (::chmod(socket.c_str(), 0600) != 0) return std::unexpected(failed("protect", socket, errno));
  // Nobody can connect before this call, so the file already has its final mode when the first
  // peer arrives.
  if (::listen(fd.get(), 16) != 0) return std::unexpected(failed("listen on", socket, errno));
  return LinkListener(std::move(fd));
}

std::expected<server::Fd, std::string> LinkListener::accept() {
  for (;;) {
    server::Fd peer(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer) {
      // A signal, or a peer that gave up before it was accepted, is no failure of the listener:
      // wait for the next one.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return std::unexpected("accepting an agent link: " + server::system_error_text(errno));
    }
    auto uid = peer_uid(peer.get());
    if (!uid) return std::unexpected("refused an agent link whose user can't be told");
    // A refusal returns to the caller instead of waiting on, so an error here doesn't mean the
    // listening socket has failed.
    if (*uid != ::geteuid())
      return std::unexpected(fmt::format("refused an agent link from user {}", *uid));
    return peer;
  }
}

std::expected<void, std::string> write_pid_file(const std::filesystem::path& path,
                                                std::uint32_t pid) {
  // Written beside the target, "x.pid" by way of "x.pid.tmp", so the rename stays within one file
  // system and a reader finds the old file or the whole new one.
  std::filesystem::path temp = path;
  temp += ".tmp";
  // O_TRUNC clears what an interrupted write left behind; O_NOFOLLOW makes the open fail if the
  // temporary name is a link.
  server::Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return std::unexpected(failed("write", temp, errno));
  if (int err = server::write_all(fd.get(), std::to_string(pid)); err != 0)
    return std::unexpected(failed("write", temp, err));
  fd.reset();
  if (::rename(temp.c_str(), path.c_str()) != 0)
    return std::unexpected(failed("write", path, errno));
  return {};
}

}  // namespace qm_mcp::bridge

namespace qm_mcp::bridge {

// A file that is already gone is an error too.
std::expected<void, std::string> remove_pid_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(failed("remove", path, errno));
  return {};
}

}  // namespace qm_mcp::bridge
