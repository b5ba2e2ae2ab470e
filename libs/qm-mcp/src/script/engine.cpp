/*
 * Runs one script in a forked child and serves it over a socket pair. The child reports "ready",
 * then sends "call" messages, each answered by the caller's callback before the next frame is
 * read, and at last "done" with the result. Between frames the parent wakes every few milliseconds
 * to check cancellation, time and memory. Every way out of the run kills and reaps the child, so
 * no process is left behind.
 */
#include "qm/mcp/script/engine.hpp"

#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <utility>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "script/engine_child.hpp"
#include "script/frames.hpp"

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
  if (!(statm >> pages >> resident)) return 0;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Owns the child and the parent's end of the socket. Not copyable, since two owners would kill and
// close twice.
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
    // A second call does nothing, so the run can end the child early and the destructor can still
    // call this.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // A signal may interrupt the wait; without the retry the killed child would stay a zombie.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_;
  int fd_;
};

// None means either that nothing arrived within `ms` (or the poll was interrupted) or that the
// read failed; only the latter sets `gone`.
std::optional<std::string> wait_for_frame(int fd, int ms, bool& gone) {
  pollfd p{fd, POLLIN, 0};
  const int n = ::poll(&p, 1, ms);
  if (n <= 0) return std::nullopt;
  auto frame = read_frame(fd);
  if (!frame) gone = true;
  return frame;
}

}  // namespace

EngineOutcome run_in_engine(std::string_view code, const EngineLimits& limits,
                            const EngineCalls& calls) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return failure("The script engine couldn't start.");
  // Output still buffered at the fork would be copied into the child and could be written twice.
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return failure("The script engine couldn't start.");
  }
  if (pid == 0) {
    // The child never outlives the server, and holds nothing of it but its own socket (least
    // of all the protocol's output).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come; a changed parent id
    // shows that case.
    if (::getppid() != parent) ::_exit(1);
    const unsigned keep = static_cast<unsigned>(fds[1]);
    // With the socket at 5 this closes 3 to 4, then 6 and up. At 3 there is nothing below it to
    // close, and the range 3 to 2 would be invalid.
    if (keep > 3) ::close_range(3, keep - 1, 0);
    ::close_range(keep + 1, ~0U, 0);
    ::_exit(engine_child_main(code, fds[1]));
  }
  ::close(fds[1]);
  ChildProcess engine(pid, fds[0]);

  const Clock::time_point start = Clock::now();
  EngineOutcome out;
  bool gone = false;
  std::size_t memory_cap = 0;  // set once the fresh engine says it is ready
  // Time spent in tool calls counts toward the total but not toward the script's own time: 9 s
  // elapsed with 7 s in calls is 2 s of its own.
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
    // No memory cap yet means "ready" never came, so the engine failed to start rather than
    // stopped midway.
    if (gone) {
      engine.end();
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
    const json message = json::parse(*frame, nullptr, false);
    const std::string kind = message.is_object() ? message.value("t", std::string()) : "";
    if (kind == "ready") {
      // The limit is added to what the engine uses before the script's work: 20 MB at "ready" with
      // a 64 MB limit gives a cap of 84 MB.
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
    // A frame that is already waiting skips the idle checks above, so cancellation and total time
    // are looked at again before a tool runs.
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
    if (out.stop != EngineStop::none) return stopped(out.stop);
    json answer = json::object();
    answer["ok"] = reply.ok;
    answer["text"] = std::move(reply.text);
    // Tool text may hold bytes that aren't UTF-8; the replace handler writes U+FFFD for them where
    // the default would throw.
    if (!send_frame(engine.fd(), answer.dump(-1, ' ', false, json::error_handler_t::replace))) {
      engine.end();
      return failure("The script engine stopped unexpectedly.");
    }
  }
}

}  // namespace qm_mcp::script
