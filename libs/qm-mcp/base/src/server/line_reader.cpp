/*
 * Cuts a byte stream into lines. Each call searches the bytes left from the one before and reads
 * more only when they hold no line feed.
 */
#include "server/line_reader.hpp"

#include <unistd.h>
#include <cerrno>

#include <utility>

namespace qm_mcp::server {

std::expected<std::string, int> LineReader::next() {
  std::size_t scanned = 0;
  bool skipping = false;  // past the limit: the rest of the line is read and dropped
  dropped_ = IdScan{};
  for (;;) {
    if (auto nl = buffer_.find('\n', scanned); nl != std::string::npos) {
      // With a limit of 10, a feed at index 10 ends a line that passes; at index 11 the line is
      // refused.
      if (skipping || nl > max_line_) {
        dropped_.feed(std::string_view(buffer_).substr(0, nl));
        buffer_.erase(0, nl + 1);
        return std::unexpected(EMSGSIZE);
      }
      std::string line = buffer_.substr(0, nl + 1);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (skipping || buffer_.size() > max_line_) {
      skipping = true;
      dropped_.feed(buffer_);
      buffer_.clear();
    }
    // Everything so far holds no feed, so the next search starts at the new bytes.
    scanned = buffer_.size();
    if (ended_) {
      if (skipping) return std::unexpected(EMSGSIZE);
      return std::exchange(buffer_, {});
    }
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
