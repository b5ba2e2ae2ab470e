// A child program started from an argument vector (never a shell line), with standard input and
// standard error connected to nothing (or to the pipe too) and standard output optionally a pipe.
// Reads from the pipe wait at most a given time, so a program that hangs is noticed and ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace qm_ai::vision {

class ChildProcess {
 public:
  static std::expected<ChildProcess, std::error_code> start(const std::filesystem::path& program,
                                                            const std::vector<std::string>& args,
                                                            bool pipe_stdout,
                                                            bool stderr_too = false);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ~ChildProcess();  // ends and reaps a child still running

  // Up to `into.size()` bytes of standard output: the count read, 0 at the end of the stream,
  // `timed_out` when nothing came within `wait`.
  std::expected<std::size_t, std::error_code> read_some(std::span<unsigned char> into,
                                                        std::chrono::milliseconds wait);
  // Waits for the end; the exit status (128 + signal number for a signal).
  int wait();
  void kill_and_wait();
  bool running();
  pid_t pid() const { return pid_; }

 private:
  ChildProcess(pid_t pid, int out) : pid_(pid), out_(out) {}
  pid_t pid_ = -1;
  int out_ = -1;
  std::optional<int> status_;
};

// The error a read answers when the program sent nothing in time.
std::error_code timed_out();

// "ffmpeg" found beside the program, else on the search path.
std::filesystem::path converter_program();
// A program name looked up on PATH; the name itself when not found.
std::filesystem::path find_program(std::string_view name);

}  // namespace qm_ai::vision
