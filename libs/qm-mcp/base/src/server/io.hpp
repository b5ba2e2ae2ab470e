// Whole-buffer writes and system error texts for descriptors (pipes, sockets).
#pragma once

#include <string>
#include <string_view>

namespace qm_mcp::server {

// "Broken pipe" and the like, for errno `code`.
std::string system_error_text(int code);

// Writes every byte, retrying after signals; on failure answers errno. Sockets are written with
// MSG_NOSIGNAL, so a closed peer never raises SIGPIPE there.
int write_all(int fd, std::string_view bytes);
int send_all(int fd, std::string_view bytes);

// One diagnostic line on standard error. Never throws: a closed or broken stderr loses the line.
void log_line(std::string_view line) noexcept;

}  // namespace qm_mcp::server
