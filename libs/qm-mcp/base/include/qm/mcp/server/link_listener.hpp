// The desktop application's end of the agent link: the listening socket in the user's private
// folder, and the pid file beside it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "qm/mcp/server/fd.hpp"

namespace qm_mcp::bridge {

class LinkListener {
 public:
  // Makes the socket's folder private (0700), removes a stale socket, and binds and listens
  // under umask 077 so the socket is never reachable by others, not even for a moment.
  static std::expected<LinkListener, std::string> open(const std::filesystem::path& socket);

  // The next connection. A process of another user is turned away: its connection is closed
  // and this answers why, so the caller logs it and accepts again.
  std::expected<server::Fd, std::string> accept();

  int fd() const { return socket_.get(); }

 private:
  explicit LinkListener(server::Fd socket) : socket_(std::move(socket)) {}
  server::Fd socket_;
};

// Writes `pid` in decimal to `path` (in the socket's private folder), through a temporary file.
std::expected<void, std::string> write_pid_file(const std::filesystem::path& path,
                                                std::uint32_t pid);

}  // namespace qm_mcp::bridge

namespace qm_mcp::bridge {

// Deletes the pid file; the deletion's error otherwise.
std::expected<void, std::string> remove_pid_file(const std::filesystem::path& path);

}  // namespace qm_mcp::bridge
