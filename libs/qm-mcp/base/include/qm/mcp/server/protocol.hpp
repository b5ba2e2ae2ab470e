// The Model Context Protocol loop: JSON-RPC 2.0, one message per line in, one answer per
// request out. Requests are answered one at a time, in order; a reader thread keeps reading so
// that a cancellation is seen while a call runs.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "qm/mcp/server/tool_service.hpp"

namespace qm_mcp::protocol {

// The version the handshake reports: the build's, the one `--version` prints.
std::string_view server_version() noexcept;
// What "initialize" answers when the client asks for a version this server doesn't speak.
inline constexpr std::string_view protocol_version = "2025-06-18";

// The official SDKs' stdio clients read at most 10 MiB a message and end the session on a longer
// one, without a word: every answer line, its "\n" included, stays below this.
inline constexpr std::size_t max_answer_bytes = std::size_t{10} << 20;
// The bound in force: `max_answer_bytes`, or a lower one a test names in QM_MCP_TEST_ANSWER_BYTES
// (read once), so that a small project shows what a huge one would.
std::size_t answer_limit();
// Whether an answer whose result is a tool result with this one text, `text_json_bytes` long as
// a JSON string (quoted and escaped), stays below `limit` with the answer's framing around it.
bool text_answer_fits(std::size_t text_json_bytes, std::size_t limit = answer_limit());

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
