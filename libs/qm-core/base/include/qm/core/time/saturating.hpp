// Time arithmetic that cannot overflow: sums held at the 64-bit limits, and float results
// turned into whole microseconds the way edits need them.
#pragma once

#include <cstdint>

#include "qm/core/time.hpp"

namespace qm_core::time {

// a + b and a − b, held at the signed 64-bit limits instead of wrapping.
std::int64_t saturating_add(std::int64_t a, std::int64_t b);
std::int64_t saturating_sub(std::int64_t a, std::int64_t b);
Time saturating_add(Time a, Time b);
Time saturating_sub(Time a, Time b);

// Rounded half away from zero; beyond the signed 64-bit range held at its limit; NaN gives 0.
std::int64_t round_saturating(double v);
// Truncated toward zero, with the same limits and NaN rule.
std::int64_t trunc_saturating(double v);

}  // namespace qm_core::time
