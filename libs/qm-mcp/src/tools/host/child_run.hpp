// A child program run to its end on the caller's thread: bytes written to its standard input,
// which is then closed, and its standard output and error collected.
#pragma once

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qm_mcp::child {

struct ChildRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// A curl command line: "curl", "-q", then `options`. Only as the very first argument does -q keep
// curl from reading the person's own .curlrc, whose proxy, "insecure", headers or connect-to would
// otherwise change every request made here and undo its checks.
std::vector<std::string> curl_args(std::initializer_list<std::string> options);

// The arguments as the NULL-ended list that exec takes; it points into `args`.
std::vector<char*> argv_of(std::vector<std::string>& args);

// Runs `args` (the program first, looked up on PATH); the system's text when it can't start.
std::expected<ChildRun, std::string> run_with_pipes(std::vector<std::string> args,
                                                    std::string_view input);

}  // namespace qm_mcp::child
