#include "qm/mcp/server/fd.hpp"

#include <unistd.h>

namespace qm_mcp::server {

void Fd::reset() noexcept {
  // Linux frees the descriptor even when close reports EINTR, so it is never retried.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace qm_mcp::server
