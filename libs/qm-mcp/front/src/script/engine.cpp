/*
 * Runs one script in a separate child process and serves its tool calls until it answers, fails or
 * is stopped. The two talk in frames over a socket pair: the code goes out first, the child says
 * it is ready, each call frame gets one reply, and a done frame ends the run. While no frame
 * arrives, the parent wakes every few milliseconds to check cancellation, time and memory.
 * ChildProcess owns the process and the socket, so leaving the run kills and collects the child.
 */
#include "qm/mcp/script/engine.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "script/frames.hpp"

extern char** environ;

namespace qm_mcp::script {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// How often the run looks at the child's time and memory while it waits.
constexpr int watch_ms = 5;

EngineOutcome failure(std::string error) {
  EngineOutcome out;
  out.error = std::move(error);
  return out;
}

// Resident bytes of a process; 0 when it can't be read.
std::size_t resident_bytes(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  // The second field of statm is the resident size in pages: 2000 pages of 4096 bytes give 8192000
  // bytes.
  if (!(statm >> pages >> resident)) return 0;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

class ChildProcess {
 public:
  ChildProcess(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    end();
    ::close(fd_);
  }
  pid_t pid() const { return pid_; }
  int fd() const { return fd_; }
  // Ends it at once, whatever it is doing, and collects it.
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    // Marks the child as collected. The destructor calls end() again, and by then the system may
    // have given the old pid to another process.
    pid_ = -1;
  }

 private:
  pid_t pid_;
  int fd_;
};

// nullopt has two meanings: with `gone` still false nothing came within `ms`, and with `gone` set
// the read failed. A closed socket also wakes poll, so a dead child shows up as `gone` and not as
// a timeout.
std::optional<std::string> wait_for_frame(int fd, int ms, bool& gone) {
  pollfd p{fd, POLLIN, 0};
  const int n = ::poll(&p, 1, ms);
  if (n <= 0) return std::nullopt;
  auto frame = read_frame(fd);
  if (!frame) gone = true;
  return frame;
}

// The engine's program: beside the running one when installed, else where the build made it.
std::string engine_program() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path beside = self.parent_path() / "quillmont-script";
    if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  return QM_SCRIPT_ENGINE_BUILT;
}

// Starts the engine's program with `child_end` as its descriptor 3 and nothing else of this
// process but the error output; -1 when it can't be started.
pid_t start_engine(int child_end) {
  // Descriptor 3 itself keeps its close-on-exec flag through a same-number dup2.
  int moved = -1;
  if (child_end == 3) {
    // A copy at 4 or above makes the later dup2 onto 3 a real one, which clears the flag.
    moved = ::fcntl(child_end, F_DUPFD_CLOEXEC, 4);
    if (moved < 0) return -1;
    child_end = moved;
  }
  const std::string program = engine_program();
  const std::string parent = std::to_string(::getpid());
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(parent.c_str()), nullptr};
  // The actions run in the order they are added. child_end must become 3 before everything from 4
  // up is closed, since it may lie in that range itself: 7 is copied to 3, then 7 is closed.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, child_end, 3);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 4);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (moved >= 0) ::close(moved);
  return failed == 0 ? pid : -1;
}

}  // namespace

EngineOutcome run_in_engine(std::string_view code, const EngineLimits& limits,
                            const EngineCalls& calls) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return failure("The script engine couldn't start.");
  // The parent's copy of the child's end is closed right after the start. While it stayed open,
  // the child's exit wouldn't show as the end of the stream on fds[0].
  const pid_t pid = start_engine(fds[1]);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return failure("The script engine couldn't start.");
  }
  ChildProcess engine(pid, fds[0]);
  if (!send_frame(engine.fd(), code)) return failure("The script engine couldn't start.");

  const Clock::time_point start = Clock::now();
  EngineOutcome out;
  bool gone = false;
  std::size_t memory_cap = 0;  // set once the fresh engine says it is ready
  // Time spent in tool calls counts towards the total but not towards the script's own time: 12 s
  // elapsed with 10 s in calls is 2 s of its own.
  const auto over_time = [&] {
    const auto elapsed = Clock::now() - start;
    return elapsed > limits.total_time || elapsed - out.call_time > limits.own_time;
  };
  const auto stopped = [&](EngineStop why) {
    engine.end();
    out.ok = false;
    out.stop = why;
    out.error = clean_error("interrupted");
    return out;
  };

  for (;;) {
    std::optional<std::string> frame = wait_for_frame(engine.fd(), watch_ms, gone);
    if (gone) {
      engine.end();
      // A cap of 0 means the ready frame hasn't come, so the child was lost while starting and not
      // during the script.
      if (memory_cap == 0) return failure("The script engine couldn't start.");
      return failure("The script engine stopped unexpectedly.");
    }
    if (!frame) {
      if (calls.cancelled && calls.cancelled()) return stopped(EngineStop::cancelled);
      if (over_time()) return stopped(EngineStop::time);
      if (memory_cap != 0 && resident_bytes(engine.pid()) > memory_cap) {
        engine.end();
        return failure(fmt::format("RangeError: Out of memory (a script may use {} MB)",
                                   limits.memory_bytes >> 20));
      }
      continue;
    }
    // Parsing doesn't throw here. Malformed text gives a value that is no object, so kind is empty
    // and the run ends at the check for "call" below.
    const json message = json::parse(*frame, nullptr, false);
    const std::string kind = message.is_object() ? message.value("t", std::string()) : "";
    if (kind == "ready") {
      // The engine's own memory isn't charged to the script: with 40 MB resident now and a limit
      // of 64 MB, the cap is 104 MB.
      memory_cap = resident_bytes(engine.pid()) + limits.memory_bytes;
      continue;
    }
    if (kind == "done") {
      out.ok = message.value("ok", false);
      if (auto a = message.find("answer"); a != message.end() && a->is_string())
        out.answer = a->get<std::string>();
      out.error = message.value("error", std::string());
      if (auto log = message.find("log"); log != message.end() && log->is_array())
        for (const json& line : *log)
          if (line.is_string()) out.log.push_back(line.get<std::string>());
      out.log_truncated = message.value("cut", false);
      return out;
    }
    if (kind != "call") {
      engine.end();
      return failure("The script engine stopped unexpectedly.");
    }
    CallReply reply;
    // Checked again before each call, because a script that calls tools without pause may leave no
    // idle wait for the checks above.
    if (calls.cancelled && calls.cancelled()) {
      out.stop = EngineStop::cancelled;
      reply = {false, "cancelled"};
    } else if (Clock::now() - start > limits.total_time) {
      out.stop = EngineStop::time;
      reply = {false, "time limit"};
    } else {
      const Clock::time_point before = Clock::now();
      reply = calls.call ? calls.call(message.value("name", std::string()),
                                      message.value("args", std::string()))
                         : CallReply{false, "no tools here"};
      out.call_time += Clock::now() - before;
    }
    // The child is waiting for its reply at this point and is ended without one.
    if (out.stop != EngineStop::none) return stopped(out.stop);
    json answer = json::object();
    answer["ok"] = reply.ok;
    answer["text"] = std::move(reply.text);
    // Invalid UTF-8 in a tool's text is replaced, as dump() would otherwise throw.
    if (!send_frame(engine.fd(), answer.dump(-1, ' ', false, json::error_handler_t::replace))) {
      engine.end();
      return failure("The script engine stopped unexpectedly.");
    }
  }
}

}  // namespace qm_mcp::script
