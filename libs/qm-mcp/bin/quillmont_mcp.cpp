// Over MCP, stdout carries protocol messages only; everything else goes to stderr.

#include "qm/core/version.hpp"

#include <cstdio>
#include <string_view>

#include <fmt/core.h>

namespace {

std::string_view program_name(const char* argv0) {
  std::string_view name = argv0 != nullptr ? argv0 : "";
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    fmt::print("quillmont {}\n", qm_core::version());
    return 0;
  }
  if (program_name(argc > 0 ? argv[0] : nullptr) == "quillmont") {
    fmt::print(stderr, "quillmont: the command line is not built yet\n");
  } else {
    fmt::print(stderr, "quillmont-mcp: the tool server is not built yet\n");
  }
  return 1;
}
