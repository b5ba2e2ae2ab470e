/*
 * Reserves the real standard output for the protocol and sends everything else written to
 * descriptor 1 to standard error, so stray prints can't corrupt the message stream.
 */
#include "qm/mcp/server/stdout_guard.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "server/io.hpp"

namespace qm_mcp::server {

std::expected<Fd, std::string> take_stdout_for_protocol() {
  // Text already buffered must leave before descriptor 1 changes its target.
  std::fflush(stdout);
  // The copy gets number 3 or higher, clear of the standard streams, and isn't inherited across
  // exec.
  Fd protocol(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (!protocol) return std::unexpected("keeping standard output: " + system_error_text(errno));
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
    return std::unexpected("pointing standard output at standard error: " +
                           system_error_text(errno));
  return protocol;
}

// A write to a closed pipe then fails with EPIPE instead of killing the process.
void ignore_sigpipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace qm_mcp::server
