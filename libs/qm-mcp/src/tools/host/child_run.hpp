// A child program run to its end on the caller's thread: bytes written to its standard input,
// which is then closed, and its standard output and error collected.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qm_mcp::child {

struct ChildRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// The arguments as the NULL-ended list that exec takes; it points into `args`.
std::vector<char*> argv_of(std::vector<std::string>& args);

// Runs `args` (the program first, looked up on PATH); the system's text when it can't start.
std::expected<ChildRun, std::string> run_with_pipes(std::vector<std::string> args,
                                                    std::string_view input);

}  // namespace qm_mcp::child
