// The `curl` program as a child process: an argument vector (never a shell line), standard
// input empty, and each output either thrown away or read through a pipe.
#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace qm_mcp::fetch {

class Child {
 public:
  enum class Output { discard, pipe };

  // Starts the program found on PATH; the system's error text when it can't be started.
  static std::expected<Child, std::string> start(const std::vector<std::string>& argv,
                                                 Output out, Output err);
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  ~Child();

  // The read ends (-1 when discarded). Taking one hands its closing to the taker.
  int out_fd() const { return out_; }
  int err_fd() const { return err_; }
  int take_err_fd();

  // Without blocking: none while the program runs, else its wait status.
  std::expected<std::optional<int>, std::string> try_wait();
  // Stops the program and waits for it.
  void kill_and_wait();

 private:
  Child(pid_t pid, int out, int err) : pid_(pid), out_(out), err_(err) {}
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool reaped_ = false;
};

// Reads what is waiting on a descriptor without blocking; false at end of input or on an error.
bool read_available(int fd, std::string& into);
// Reads to the end of input.
void read_all(int fd, std::string& into);

// "exit status: N" for a normal exit, else the signal's description.
std::string status_text(int status);
bool exited_ok(int status);

}  // namespace qm_mcp::fetch
