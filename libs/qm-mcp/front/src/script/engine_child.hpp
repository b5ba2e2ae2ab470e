// The script's side: runs in the child process on a fresh JavaScriptCore context, talking to the
// run over `fd` (first a "ready" frame, then tool calls, then the "done" frame).
#pragma once

#include <string_view>

namespace qm_mcp::script {

// Returns the child's exit status; the caller ends the process with it.
int engine_child_main(std::string_view code, int fd);

}  // namespace qm_mcp::script
