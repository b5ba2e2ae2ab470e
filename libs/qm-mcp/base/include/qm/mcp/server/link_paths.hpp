// Where the agent link lives: the desktop application's socket and pid file, in a folder that
// only this user can enter.
#pragma once

#include <filesystem>

namespace qm_mcp::bridge {

// $XDG_RUNTIME_DIR/quillmont when that variable holds an absolute path, else
// ($TMPDIR, else /tmp)/quillmont-<uid>.
std::filesystem::path socket_dir();
// socket_dir() / "quillmont-mcp.sock"
std::filesystem::path socket_path();
// socket_dir() / "mcp-app.pid"
std::filesystem::path pid_file_path();

}  // namespace qm_mcp::bridge
