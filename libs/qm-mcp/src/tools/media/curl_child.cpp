/*
 * Runs a program without a shell and lets the caller collect its output and wait status. start()
 * makes a pipe for each wanted output, spawns the program and returns a Child that owns the
 * process id and the read ends. The caller drains those ends with read_available() or read_all()
 * and asks try_wait() for the status, which status_text() and exited_ok() interpret. A process can
 * be reaped once only, so reaped_ guards waiting and killing. Destroying a Child that hasn't been
 * reaped kills the program and waits for it, then closes the read ends it still holds.
 */
#include "tools/media/curl_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

extern char** environ;

namespace qm_mcp::fetch {

namespace {

std::string system_text(int code) { return std::system_category().message(code); }

struct Pipe {
  int read = -1;
  int write = -1;
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::expected<Child, std::string> Child::start(const std::vector<std::string>& argv, Output out,
                                               Output err) {
  Pipe pipes[2];
  const Output wanted[2] = {out, err};
  for (int i = 0; i < 2; ++i) {
    if (wanted[i] != Output::pipe) continue;
    int fds[2];
    // Close-on-exec keeps both original ends out of the program; the copy that dup2 puts on
    // descriptor 1 or 2 doesn't inherit the flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      const int code = errno;
      // Unopened entries still hold -1, which close_fd() skips, so a failure on the second pipe
      // releases just the first.
      for (Pipe& p : pipes) {
        close_fd(p.read);
        close_fd(p.write);
      }
      return std::unexpected(system_text(code));
    }
    pipes[i] = Pipe{fds[0], fds[1]};
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  for (int i = 0; i < 2; ++i) {
    const int target = i + 1;
    if (pipes[i].write >= 0)
      posix_spawn_file_actions_adddup2(&actions, pipes[i].write, target);
    else
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
  }
  // The tool server ignores SIGPIPE; the child gets the usual handling back.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int code = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must drop its write ends, or reading would never reach end of input after the
  // program exits.
  for (Pipe& p : pipes) close_fd(p.write);
  if (code != 0) {
    for (Pipe& p : pipes) close_fd(p.read);
    return std::unexpected(system_text(code));
  }
  return Child(pid, pipes[0].read, pipes[1].read);
}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_), out_(other.out_), err_(other.err_), reaped_(other.reaped_) {
  other.pid_ = -1;
  other.out_ = -1;
  other.err_ = -1;
  // Marked as reaped so that the emptied object's destructor leaves the process to the new owner.
  other.reaped_ = true;
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) kill_and_wait();
  close_fd(out_);
  close_fd(err_);
}

int Child::take_err_fd() {
  const int fd = err_;
  err_ = -1;
  return fd;
}

std::expected<std::optional<int>, std::string> Child::try_wait() {
  if (reaped_) return std::unexpected(system_text(ECHILD));
  int status = 0;
  const pid_t got = ::waitpid(pid_, &status, WNOHANG);
  if (got < 0) {
    // An interrupted call counts as still running; the caller can simply ask again.
    if (errno == EINTR) return std::optional<int>{};
    return std::unexpected(system_text(errno));
  }
  if (got == 0) return std::optional<int>{};
  reaped_ = true;
  return std::optional<int>(status);
}

void Child::kill_and_wait() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

bool read_available(int fd, std::string& into) {
  if (fd < 0) return false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    // Zero means nothing is waiting now, with the input still open; a real poll error gives false.
    if (ready <= 0) return ready == 0;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A closed write end also wakes poll; read then returns 0, which reports end of input.
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
  }
}

void read_all(int fd, std::string& into) {
  if (fd < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    into.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string status_text(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = ::strsignal(sig);
    return "signal: " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
  }
  return "wait status " + std::to_string(status);
}

bool exited_ok(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace qm_mcp::fetch
