// A program run with an argument vector (never a shell line), its standard input closed and
// both outputs captured.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace qm_ai::net {

struct ChildResult {
  int status = -1;  // the exit status; -1 when a signal ended it
  std::string out;
  std::string err;
};

// Fails with the system's text when the program can't be started.
std::expected<ChildResult, std::string> run_child(const std::vector<std::string>& args);

}  // namespace qm_ai::net
