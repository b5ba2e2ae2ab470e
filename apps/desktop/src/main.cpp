/*
 * Prints the version when `--version` is the sole argument; otherwise prints a message and returns
 * 1.
 */
#include "qm/core/version.hpp"

#include <cstdio>
#include <string_view>

#include <fmt/core.h>

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    fmt::print("quillmont {}\n", qm_core::version());
    return 0;
  }
  fmt::print(stderr, "quillmont: the desktop application is not built yet\n");
  return 1;
}
