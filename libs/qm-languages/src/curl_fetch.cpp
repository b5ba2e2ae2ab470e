/*
 * Runs the curl program as a child process and turns what it prints into a body or an error text.
 * start_child makes the pipes and launches an argument vector; curl_command supplies the shared
 * flags without the URL, so a caller can append its own options first. curl_fetch joins the two:
 * it drains both pipes to their end, then reaps the child, and judges the result by exit status
 * and size. A caller of start_child owns the returned descriptors and has to wait for the pid
 * itself.
 */
#include "qm/languages/curl_fetch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "child.hpp"
#include "qm/core/text/utf8.hpp"

extern char** environ;

namespace qm_languages {

namespace detail {

std::expected<Child, std::error_code> start_child(const std::vector<std::string>& argv,
                                                  bool capture) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  // The code comes in as an argument, so errno is read before the closes can change it.
  // Descriptors still at -1 were not opened and are skipped.
  const auto fail = [&](int code) {
    for (int fd : {out[0], out[1], err[0], err[1]})
      if (fd >= 0) ::close(fd);
    return std::unexpected(std::error_code(code, std::system_category()));
  };
  // O_CLOEXEC keeps the pipe ends out of the started program; the copies that dup2 puts on 1 and 2
  // don't inherit that flag.
  if (capture && (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)) return fail(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow the strings of `argv`, which outlive the spawn call. `argv` needs at least
  // one element, since args[0] names the program.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(rc);
  Child child{pid, -1, -1};
  // The parent drops its write ends here; while it held them, reading would not meet end of file
  // after the child exits.
  if (capture) {
    ::close(out[1]);
    ::close(err[1]);
    child.out = out[0];
    child.err = err[0];
  }
  return child;
}

}  // namespace detail

std::vector<std::string> curl_command(std::string_view url, std::uint64_t limit) {
  // An http URL may start on plain http, but redirects are followed to https only.
  return {"curl",
          "--silent",
          "--show-error",
          "--fail",
          "--location",
          "--proto",
          url.substr(0, 8) == "https://" ? "=https" : "=http,https",
          "--proto-redir",
          "=https",
          "--max-redirs",
          "5",
          "--max-time",
          "60",
          "--max-filesize",
          std::to_string(limit)};
}

std::expected<std::string, std::string> curl_fetch(std::string_view url, std::uint64_t limit) {
  auto argv = curl_command(url, limit);
  argv.emplace_back(url);
  auto child = detail::start_child(argv, true);
  if (!child) return std::unexpected(child.error().message());
  std::string body, err;
  // Both pipes are drained together so a chatty curl never blocks on a full one; past the limit
  // the body is no longer kept, only counted.
  bool too_large = false;
  pollfd fds[2] = {{child->out, POLLIN, 0}, {child->err, POLLIN, 0}};
  int open = 2;
  char buffer[16384];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, so the finished pipe stays in the array without
        // waking the loop.
        fds[i].fd = -1;
        --open;
        continue;
      }
      std::string& into = i == 0 ? body : err;
      if (i == 0 && body.size() + static_cast<std::size_t>(n) > limit) {
        too_large = true;
        continue;
      }
      if (i == 1 && err.size() > 65536) continue;
      into.append(buffer, static_cast<std::size_t>(n));
    }
  }
  for (const auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The exit status is judged before the size, so a failed curl reports its own error text even
  // when the body was also too large.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string text = qm_core::text::utf8::lossy(err);
    return std::unexpected(std::string(qm_core::text::utf8::trim_white_space(text)));
  }
  if (too_large) return std::unexpected(std::string("too large"));
  return body;
}

}  // namespace qm_languages
