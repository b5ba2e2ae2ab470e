// Lines from a descriptor through an 8 KiB buffer; bytes after a line feed wait for the next line.
#pragma once

#include <expected>
#include <string>

namespace qm_mcp::server {

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}  // does not own `fd`

  // The bytes up to and including the next "\n"; the last line of the input may lack it. Empty
  // once the input has ended. A failed read answers its errno; signals are retried.
  std::expected<std::string, int> next();

 private:
  int fd_;
  std::string buffer_;
  bool ended_ = false;
};

}  // namespace qm_mcp::server
