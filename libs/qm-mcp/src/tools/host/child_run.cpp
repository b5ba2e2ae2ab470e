/*
 * Starts a program with pipes on its three standard streams, feeds it the input, gathers its
 * output and waits for it to end. The order matters: the parent drops the child's pipe ends after
 * the start, closes the input once written, reads both outputs to their end and only then collects
 * the exit status.
 */
#include "tools/host/child_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace qm_mcp::child {

namespace {

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Owns the six pipe ends. A slot at -1 is unopened or already closed, so an early return closes
// just what is left, and nothing twice.
class Fds {
 public:
  ~Fds() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  int& operator[](std::size_t i) { return fds_[i]; }
  void close(std::size_t i) {
    if (fds_[i] >= 0) ::close(fds_[i]);
    fds_[i] = -1;
  }

 private:
  int fds_[6] = {-1, -1, -1, -1, -1, -1};
};

// Writes all of `bytes`, with SIGPIPE held back for this thread so a child that has already
// gone makes the write fail rather than end the process.
bool write_all(int fd, std::string_view bytes) {
  sigset_t pipe_only, before;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
  bool ok = true;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // The failed write left a SIGPIPE pending. It is taken off here, without waiting, because
  // restoring the old mask would otherwise deliver it. errno is kept for the caller's message.
  if (!ok && errno == EPIPE) {
    const int saved = errno;
    timespec zero{};
    while (sigtimedwait(&pipe_only, nullptr, &zero) == SIGPIPE) {
    }
    errno = saved;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return ok;
}


}  // namespace

std::vector<std::string> curl_args(std::initializer_list<std::string> options) {
  std::vector<std::string> out = {"curl", "-q"};
  out.insert(out.end(), options);
  return out;
}

std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> out;
  for (std::string& a : args) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

std::expected<ChildRun, std::string> run_with_pipes(std::vector<std::string> args,
                                                    std::string_view input) {
  Fds fds;  // 0/1: stdin, 2/3: stdout, 4/5: stderr (read end, write end)
  for (std::size_t i = 0; i < 3; ++i) {
    int p[2];
    // Close-on-exec on all the ends; the copies that dup2 makes on 0, 1 and 2 lose the flag and
    // are what the program sees.
    if (::pipe2(p, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
    fds[i * 2] = p[0];
    fds[i * 2 + 1] = p[1];
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fds[3], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[5], 2);
  std::vector<char*> argv = argv_of(args);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number, so errno is not consulted.
  if (spawned != 0) return std::unexpected(system_text(spawned));
  // With the parent still holding the write ends of the outputs, the reads below would not reach
  // end of file.
  fds.close(0);
  fds.close(3);
  fds.close(5);

  std::string write_error;
  if (!write_all(fds[1], input)) write_error = system_text(errno);
  // Tells the child that its input has ended.
  fds.close(1);

  ChildRun run;
  pollfd polled[2] = {{fds[2], POLLIN, 0}, {fds[4], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_streams = 2;
  char buffer[16384];
  while (open_streams > 0) {
    if (::poll(polled, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      const ssize_t n = ::read(polled[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished stream drops out while the other is still
        // read.
        polled[i].fd = -1;
        --open_streams;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(system_text(errno));
  }
  // Reported only after waitpid, so a child that stopped reading early is still reaped.
  if (!write_error.empty()) return std::unexpected(write_error);
  // An exit with code 3 gives 3; an end by signal gives -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace qm_mcp::child
