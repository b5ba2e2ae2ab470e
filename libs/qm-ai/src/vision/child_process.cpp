/*
 * Starts programs with posix_spawn, reads their output through a pipe with a time limit, and
 * collects their exit status. `start` hands the pid and the pipe's read end to a ChildProcess,
 * which owns both and passes them on when moved. The waiting and killing methods share `status_`:
 * once it is set the child has been reaped, and they leave the pid alone. The lookup functions at
 * the end choose a path that can be given to `start`.
 */
#include "vision/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "qm/core/folders.hpp"

extern char** environ;

namespace qm_ai::vision {

std::error_code timed_out() { return std::make_error_code(std::errc::timed_out); }

std::expected<ChildProcess, std::error_code> ChildProcess::start(
    const std::filesystem::path& program, const std::vector<std::string>& args, bool pipe_stdout,
    bool stderr_too) {
  int fds[2] = {-1, -1};
  // Both ends close by themselves on exec. The copies that dup2 puts on 1 and 2 don't carry that
  // flag, so the child keeps just those.
  if (pipe_stdout && pipe2(fds, O_CLOEXEC) != 0)
    return std::unexpected(std::error_code(errno, std::system_category()));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (pipe_stdout && stderr_too)
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (pipe_stdout)
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> storage;
  storage.push_back(program.string());
  storage.insert(storage.end(), args.begin(), args.end());
  // These pointers lead into `storage`, which must be complete before they are taken and must
  // outlive the spawn call.
  std::vector<char*> argv;
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // A bare name such as "ffmpeg" is searched for on PATH; a name with a directory is run as given.
  int rc = program.has_parent_path()
               ? posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ)
               : posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, reads would never see the end of the stream, even after
  // the child had exited.
  if (pipe_stdout) close(fds[1]);
  if (rc != 0) {
    if (pipe_stdout) close(fds[0]);
    return std::unexpected(std::error_code(rc, std::system_category()));
  }
  return ChildProcess(pid, pipe_stdout ? fds[0] : -1);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_(std::exchange(other.out_, -1)),
      status_(other.status_) {}

ChildProcess::~ChildProcess() {
  // A child not yet reaped would otherwise run on or stay as a zombie.
  if (pid_ > 0 && !status_) kill_and_wait();
  if (out_ >= 0) close(out_);
}

std::expected<std::size_t, std::error_code> ChildProcess::read_some(
    std::span<unsigned char> into, std::chrono::milliseconds wait) {
  if (out_ < 0) return 0;
  pollfd p{out_, POLLIN, 0};
  for (;;) {
    // A signal restarts the poll with the full `wait`, so the limit counts from the last
    // interruption.
    int ready = poll(&p, 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    if (ready == 0) return std::unexpected(timed_out());
    ssize_t got = ::read(out_, into.data(), into.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    return static_cast<std::size_t>(got);
  }
}

int ChildProcess::wait() {
  if (status_) return *status_;
  if (pid_ <= 0) return -1;
  int raw = 0;
  while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  // Exit code 3 gives 3; death by SIGKILL (9) gives 137. The value is kept because a child can be
  // reaped only once.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return *status_;
}

bool ChildProcess::running() {
  if (status_ || pid_ <= 0) return false;
  int raw = 0;
  // This reaps the child if it has ended, so the status must be stored here for a later `wait`.
  pid_t done = waitpid(pid_, &raw, WNOHANG);
  if (done == pid_) {
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return false;
  }
  return true;
}

void ChildProcess::kill_and_wait() {
  if (status_ || pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  wait();
}

std::filesystem::path find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    auto colon = dirs.find(':');
    auto dir = dirs.substr(0, colon);
    if (!dir.empty()) {
      auto candidate = std::filesystem::path(dir) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return std::filesystem::path(name);
}

std::filesystem::path converter_program() {
  if (auto beside = qm_core::folders::program_resource_path("ffmpeg")) return *beside;
  return find_program("ffmpeg");
}

}  // namespace qm_ai::vision
