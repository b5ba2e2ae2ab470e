// Messages between the script's child process and the run: a 4-byte length, then JSON text, over
// one local socket pair. Sends never raise SIGPIPE.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm_mcp::script {

// False when the other end is gone.
bool send_frame(int fd, std::string_view text);
// None when the other end is gone or the frame is cut short.
std::optional<std::string> read_frame(int fd);

}  // namespace qm_mcp::script
