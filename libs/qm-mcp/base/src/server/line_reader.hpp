// Lines from a descriptor through an 8 KiB buffer; bytes after a line feed wait for the next line.
#pragma once

#include <cstddef>
#include <expected>
#include <limits>
#include <optional>
#include <string>

#include "server/id_scan.hpp"

namespace qm_mcp::server {

class LineReader {
 public:
  // Does not own `fd`. A line of more than `max_line` bytes (its line feed not counted) is read
  // on to its end and dropped, so memory stays bounded whatever a peer sends.
  explicit LineReader(int fd, std::size_t max_line = std::numeric_limits<std::size_t>::max())
      : fd_(fd), max_line_(max_line) {}

  // The bytes up to and including the next "\n"; the last line of the input may lack it. Empty
  // once the input has ended. A line past the limit answers EMSGSIZE once its bytes have been
  // skipped; a failed read answers its errno; signals are retried.
  std::expected<std::string, int> next();
  // The "id" of the line last dropped for its length, as far as its bytes showed one.
  std::optional<nlohmann::json> dropped_id() const { return dropped_.id(); }

 private:
  int fd_;
  std::size_t max_line_;
  std::string buffer_;
  bool ended_ = false;
  IdScan dropped_;
};

}  // namespace qm_mcp::server
