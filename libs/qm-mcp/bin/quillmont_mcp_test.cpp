// The tool server the tests drive where a site on this computer must stand in for a public
// one: the real program, built a second time for the tests only (never installed), reaching
// the host names the test serves. QM_TEST_SERVED_NAMES lists them as "name=judged>reached"
// entries joined by commas: each `name` is judged by the address `judged` and connected to at
// `reached`, while the address rules stay those of the shipped program.
//
// The target compiles the program's quillmont_mcp.cpp with its `main` renamed, so this file's
// `main` sets the names up and then runs it.
#undef main

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qm/ai/address_rules.hpp"

int quillmont_mcp_main(int argc, char** argv);

namespace {

void serve_test_names(std::string_view list) {
  for (std::size_t from = 0; from <= list.size();) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    const std::string_view entry = list.substr(from, comma - from);
    from = comma + 1;
    const std::size_t eq = entry.find('=');
    const std::size_t to = entry.find('>', eq == std::string_view::npos ? 0 : eq);
    if (eq == std::string_view::npos || to == std::string_view::npos) continue;
    qm_ai::http::testing::serve_names({std::string(entry.substr(0, eq))},
                                      std::string(entry.substr(eq + 1, to - eq - 1)),
                                      std::string(entry.substr(to + 1)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* names = std::getenv("QM_TEST_SERVED_NAMES")) serve_test_names(names);
  return quillmont_mcp_main(argc, argv);
}
