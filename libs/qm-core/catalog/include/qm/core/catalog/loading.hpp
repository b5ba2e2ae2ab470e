#pragma once

#include <string_view>

namespace qm_core::catalog {

// A built-in catalogue whose carried text doesn't read is used as an empty catalogue (the program
// still starts); this says so once on standard error, naming the catalogue and what was wrong.
void report_unreadable(std::string_view catalogue, std::string_view why);

}  // namespace qm_core::catalog
