/*
 * Cuts the descriptor's byte stream into lines, keeping what was read past a line feed for the
 * next call.
 */
#include "server/line_reader.hpp"

#include <unistd.h>
#include <cerrno>

#include <utility>

namespace qm_mcp::server {

std::expected<std::string, int> LineReader::next() {
  std::size_t scanned = 0;
  for (;;) {
    if (auto nl = buffer_.find('\n', scanned); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl + 1);
      buffer_.erase(0, nl + 1);
      return line;
    }
    // Bytes already searched hold no line feed, so the next search starts at the newly read ones.
    scanned = buffer_.size();
    if (ended_) return std::exchange(buffer_, {});
    char chunk[8192];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) {
      ended_ = true;
      continue;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace qm_mcp::server
