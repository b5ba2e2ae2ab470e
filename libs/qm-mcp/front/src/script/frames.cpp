/*
 * Moves whole frames over a socket: send_frame writes the length and then the bytes, and
 * read_frame takes them back in that order. Both rest on loops that carry on after a partial
 * transfer or an interrupting signal, and that report any other error, or a closed link, as
 * failure.
 */
#include "script/frames.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace qm_mcp::script {

namespace {

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Far above any script's message (scripts are 64 KB, answers are cut at 20 KB by the run), low
// enough that a broken length can't ask for gigabytes.
constexpr std::uint32_t largest_frame = 64u << 20;

}  // namespace

bool send_frame(int fd, std::string_view text) {
  if (text.size() > largest_frame) return false;
  const auto size = static_cast<std::uint32_t>(text.size());
  // Lowest byte first whatever the machine's own order, as read_frame puts it together: 300 goes
  // out as 44, 1, 0, 0.
  const char head[4] = {static_cast<char>(size & 0xff), static_cast<char>((size >> 8) & 0xff),
                        static_cast<char>((size >> 16) & 0xff),
                        static_cast<char>((size >> 24) & 0xff)};
  return send_all(fd, head, 4) && send_all(fd, text.data(), text.size());
}

std::optional<std::string> read_frame(int fd) {
  unsigned char head[4];
  if (!read_all(fd, reinterpret_cast<char*>(head), 4)) return std::nullopt;
  const std::uint32_t size =
      head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
  // Has to come before the string is allocated, since the length is whatever the other end sent. A
  // length of 0 passes and gives an empty string.
  if (size > largest_frame) return std::nullopt;
  std::string text(size, '\0');
  if (!read_all(fd, text.data(), size)) return std::nullopt;
  return text;
}

}  // namespace qm_mcp::script
