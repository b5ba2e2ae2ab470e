/*
 * Prints to stderr which built-in catalogue couldn't be read and why, and lets the program go on.
 */
#include "qm/core/catalog/loading.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace qm_core::catalog {

void report_unreadable(std::string_view catalogue, std::string_view why) {
  fmt::print(stderr, "[catalog] the built-in {} catalogue doesn't read, so it is empty: {}\n",
             catalogue, why);
}

}  // namespace qm_core::catalog
