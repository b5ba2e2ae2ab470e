// The Model Context Protocol loop: JSON-RPC 2.0, one message per line in, one answer per
// request out. Requests are answered one at a time, in order; a reader thread keeps reading so
// that a cancellation is seen while a call runs.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "qm/mcp/server/tool_service.hpp"

namespace qm_mcp::protocol {

// The version the handshake reports: the build's, the one `--version` prints.
std::string_view server_version() noexcept;
// What "initialize" answers when the client asks for a version this server doesn't speak.
inline constexpr std::string_view protocol_version = "2025-06-18";

struct ServerInfo {
  std::string name;          // "quillmont"
  std::string instructions;  // the tool mode's text
};

// Whether "initialize" may answer `version` back to the client.
bool spoken_protocol_version(std::string_view version);

// Reads requests from `input_fd` (duplicated for the reader thread, so the caller's descriptor
// may be closed at any time) and writes answers to `output_fd`, which nothing else may write.
// Returns once the input has ended and every queued request has been answered, or with the
// text of the read or write error that ended it.
std::expected<void, std::string> serve(const ServerInfo& info, int input_fd, int output_fd,
                                       server::ToolService& tools);

}  // namespace qm_mcp::protocol
