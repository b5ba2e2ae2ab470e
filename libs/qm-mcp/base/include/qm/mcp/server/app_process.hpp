// Whether the desktop application named in the pid file beside the agent link is alive; the
// command line tells an application that doesn't answer from one that is closed with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm_mcp::bridge {

// The pid file's text: white space around an unsigned 32-bit decimal number, "+" allowed.
std::optional<std::uint32_t> parse_pid_text(std::string_view text);

// Whether a process with this id exists and this user may signal it.
bool process_alive(std::uint32_t pid);

// When the process with this id began, in whole seconds since the epoch; none when the system
// doesn't say.
std::optional<std::int64_t> process_start_seconds(std::uint32_t pid);

// parse_pid_text of pid_file_path(), then process_alive; false when the file is missing or
// unreadable or holds no such number, and when the process began after the file was last
// written (an id used again after the program ended without removing its file).
bool app_process_alive();

}  // namespace qm_mcp::bridge
