// Standard output carries JSON-RPC alone. The protocol gets a private duplicate of it and
// descriptor 1 then points at standard error, so a stray print of any library or child process
// lands in the log instead of corrupting the stream.
#pragma once

#include <expected>
#include <string>

#include "qm/mcp/server/fd.hpp"

namespace qm_mcp::server {

// The protocol's descriptor (close-on-exec, so children never inherit it).
std::expected<Fd, std::string> take_stdout_for_protocol();

// A reader that went away shows as a failed write, not as a signal that ends the process.
void ignore_sigpipe();

}  // namespace qm_mcp::server
