#include "qm/mcp/server/link_paths.hpp"

#include <unistd.h>
#include <cstdlib>
#include <string>

namespace qm_mcp::bridge {

namespace {

// Set, non-empty and absolute; anything else is ignored as the XDG rules say.
const char* absolute_env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] == '/' ? v : nullptr;
}

}  // namespace

std::filesystem::path socket_dir() {
  if (const char* runtime = absolute_env("XDG_RUNTIME_DIR"))
    return std::filesystem::path(runtime) / "quillmont";
  const char* tmp = absolute_env("TMPDIR");
  // A shared temporary folder: the user's own subfolder keeps others out.
  return std::filesystem::path(tmp != nullptr ? tmp : "/tmp") /
         ("quillmont-" + std::to_string(::geteuid()));
}

std::filesystem::path socket_path() { return socket_dir() / "quillmont-mcp.sock"; }

std::filesystem::path pid_file_path() { return socket_dir() / "mcp-app.pid"; }

}  // namespace qm_mcp::bridge
