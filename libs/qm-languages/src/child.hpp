// A child program started from an argument vector (searched on PATH), its standard input closed.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <system_error>
#include <vector>

namespace qm_languages::detail {

struct Child {
  pid_t pid = -1;
  int out = -1;  // read end of its standard output, when captured
  int err = -1;  // read end of its standard error, when captured
};

// Starts `argv`; its standard output and error go to pipes when `capture` is set, else nowhere.
std::expected<Child, std::error_code> start_child(const std::vector<std::string>& argv,
                                                  bool capture);

}  // namespace qm_languages::detail
