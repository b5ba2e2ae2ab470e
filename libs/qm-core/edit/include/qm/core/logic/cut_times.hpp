// The cut times that fall inside a span.
#pragma once

#include <array>
#include <vector>

#include "qm/core/time.hpp"

namespace qm_core::logic {

// The times strictly between low and high, ascending, without repeats.
std::vector<Time> cut_times_inside(const std::array<Time, 3>& times, Time low, Time high);

}  // namespace qm_core::logic
