// Time ranges joined into one sorted list: the cuts of the speech commands.
#pragma once

#include <vector>

#include "qm/core/range.hpp"

namespace qm_core::commands::captions {

// Sorted by start then end, and overlapping or touching ranges joined.
std::vector<Range> merged(std::vector<Range> ranges);

}  // namespace qm_core::commands::captions
