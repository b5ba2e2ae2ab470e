/*
 * Writes whole buffers to descriptors through one loop that `write_all` and `send_all` share, each
 * with its own system call.
 */
#include "server/io.hpp"

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace qm_mcp::server {

std::string system_error_text(int code) {
  char buf[256];
  // GNU strerror_r answers a pointer that may or may not be `buf`.
  return ::strerror_r(code, buf, sizeof buf);
}

namespace {

template <class Write>
int write_loop(std::string_view bytes, Write write) {
  while (!bytes.empty()) {
    const ssize_t n = write(bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A call may take only part of the bytes: if 4 of 10 are written, the next round offers the
    // other 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

int write_all(int fd, std::string_view bytes) {
  return write_loop(bytes, [fd](std::string_view b) { return ::write(fd, b.data(), b.size()); });
}

int send_all(int fd, std::string_view bytes) {
  return write_loop(
      bytes, [fd](std::string_view b) { return ::send(fd, b.data(), b.size(), MSG_NOSIGNAL); });
}

void log_line(std::string_view line) noexcept {
  std::string text(line);
  // Joined before writing, so the text and its line end are offered in a single write.
  text += '\n';
  (void)write_all(STDERR_FILENO, text);
}

}  // namespace qm_mcp::server
