/*
 * Answers the window's calls about agent activity, the tool server's state and the `quillmont`
 * link in the home folder. The handlers at the top are thin: they turn arguments and service state
 * into JSON and leave the link work to the functions in `cli`. There, `status` compares the link
 * with the tool program and, only when they match, runs the login shell to see what it finds;
 * `install` replaces the link and gives a refusal as text. The paths are worked out anew on each
 * call, so a moved program shows up as a link that no longer matches.
 */
#include "commands/agent/agent_commands.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/args.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/activity.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "services/agent_link_status.hpp"

extern char** environ;  // NOLINT: the process's environment, for the spawned shell

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A slow shell profile can't hold the settings screen for longer than this.
constexpr std::chrono::milliseconds shell_limit{5000};

constexpr const char* path_line = "export PATH=\"$HOME/.local/bin:$PATH\"";

std::string text_of(const fs::path& p) { return qm_core::text::utf8::path_text(p); }

}  // namespace

Result mcp_activity(Context& c) {
  // Kept signed until after the clamp: a request for -5 becomes 0, where a direct cast to `size_t`
  // would ask for a huge number. No limit gives 200, and 5000 gives 2000.
  std::int64_t limit = c.args.optional<std::int64_t>("limit").value_or(200);
  limit = std::clamp<std::int64_t>(limit, 0, 2000);
  json out = json::array();
  for (auto& entry : qm_mcp::activity::recent(static_cast<std::size_t>(limit)))
    out.push_back(std::move(entry));
  return Answer(std::move(out));
}

Result mcp_activity_clear(Context&) {
  qm_mcp::activity::clear();
  return Answer(nullptr);
}

Result mcp_info(Context&) {
  const fs::path program = cli::tool_program();
  std::error_code ec;
  // `+=` extends the file name itself, where `/=` would add a path component. The check below
  // skips both lookups for an empty program, since a bare ".exe" would be sought in the working
  // directory.
  fs::path with_exe = program;
  with_exe += ".exe";
  const bool installed =
      !program.empty() && (fs::is_regular_file(program, ec) || fs::is_regular_file(with_exe, ec));
  // The tool list is the build's own: counted once, since listing it is slow work for a status.
  static const std::size_t tool_count = [] {
    const json tools = qm_mcp::dispatch::tools_list();
    // A reply that isn't an object, has no "tools" or holds something other than an array there
    // counts as 0 tools.
    const auto listed = tools.is_object() ? tools.find("tools") : tools.end();
    return listed != tools.end() && listed->is_array() ? listed->size() : std::size_t{0};
  }();
  json out = json::object();
  out["command"] = text_of(program);
  out["installed"] = installed;
  out["listening"] = services::listening();
  out["connected"] = services::connection_count();
  out["tools"] = tool_count;
  return Answer(std::move(out));
}

Result cli_status(Context&) {
  return Answer(cli::status(cli::command_link(), cli::tool_program(), shell_limit));
}

Result cli_install(Context&) {
  if (auto refused = cli::install(cli::command_link(), cli::tool_program()))
    return reject_text(*refused);
  // Read back from disk after the change, so the answer shows the link as it now stands; this can
  // wait on the login shell.
  return Answer(cli::status(cli::command_link(), cli::tool_program(), shell_limit));
}

namespace cli {

// Takes the folder from the running executable's own link, so the result doesn't depend on the
// working directory. An unreadable link gives an empty path, which `mcp_info` and `status` both
// report as not installed.
fs::path tool_program() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return {};
  return self.parent_path() / "quillmont-mcp";
}

fs::path command_link() { return qm_core::folders::home_dir() / ".local" / "bin" / "quillmont"; }

std::optional<std::string> login_shell_lookup(std::chrono::milliseconds limit) {
  const char* shell_env = std::getenv("SHELL");
  std::string shell = shell_env != nullptr && *shell_env != '\0' ? shell_env : "/bin/zsh";
  int out[2];
  // Close-on-exec keeps the pipe's own descriptors out of the shell; only the copy made on
  // descriptor 1 survives there. The parent closes its write end after the spawn, or `read` could
  // never reach the end of the output.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so a timeout ends whatever the profile started too.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group numbered by the child's own pid, which the `kill(-pid)` below relies
  // on.
  posix_spawnattr_setpgroup(&attr, 0);
  std::string a0 = shell, a1 = "-lic", a2 = "command -v quillmont";
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, shell.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  std::string text;
  // Fixed once, so interrupted calls and each chunk read use up the same allowance instead of
  // starting it again.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool timed_out = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      // Only a `poll` result of 0 is a timeout; another error ends the reading and keeps the text
      // so far.
      timed_out = ready == 0;
      break;
    }
    char buffer[4096];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Checked after the append, so the text can reach 65536 + 4096 = 69632 bytes. Closing the read
    // end next means that a shell still writing gets a broken pipe and doesn't block on a full
    // one.
    if (text.size() > 65536) break;
  }
  ::close(out[0]);
  // Sent before `waitpid`, while the unreaped child still holds its pid, so the number can't have
  // passed to another process.
  if (timed_out) ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) return std::nullopt;
  // `command -v` ends its line with a newline, which must go before `status` compares the text
  // with the link's path.
  return std::string(qm_core::text::utf8::trim_white_space(qm_core::text::utf8::lossy(text)));
}

json status(const fs::path& link, const fs::path& program, std::chrono::milliseconds limit) {
  std::error_code ec;
  // Reads one level of link and fails on an ordinary file, so a foreign file of that name counts
  // as not installed.
  const fs::path target = fs::read_symlink(link, ec);
  const bool installed = !ec && !program.empty() && target == program;
  bool on_path = false;
  if (installed) {
    const auto found = login_shell_lookup(limit);
    // The shell must answer with this very link. If it finds another `quillmont` earlier on the
    // path, `on_path` is false and `path_line` is offered, as that line puts the link's folder
    // first.
    on_path = found && *found == text_of(link);
  }
  json out = json::object();
  out["path"] = text_of(link);
  out["installed"] = installed;
  out["on_path"] = on_path;
  out["path_line"] = installed && !on_path ? json(path_line) : json(nullptr);
  return out;
}

std::optional<std::string> install(const fs::path& link, const fs::path& program) {
  std::error_code ec;
  fs::create_directories(link.parent_path(), ec);
  if (ec) return ec.message();
  // `symlink_status` looks at the link and not its target, so a dangling link is seen and replaced
  // too, while an ordinary file or folder is refused below. `remove` likewise takes away only the
  // link.
  if (fs::is_symlink(fs::symlink_status(link, ec))) {
    if (!fs::remove(link, ec) || ec)
      return ec ? ec.message() : std::string("couldn't remove the old link");
  } else if (fs::exists(fs::symlink_status(link, ec))) {
    return text_of(link) + " already exists and isn't Quillmont's: rename it, then install again.";
  }
  fs::create_symlink(program, link, ec);
  if (ec) return ec.message();
  return std::nullopt;
}

}  // namespace cli

}  // namespace qm_desktop::commands
