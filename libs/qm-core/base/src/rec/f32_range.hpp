// The one rule by which every reading source narrows a JSON number to a 32-bit float field.
#pragma once

#include <cmath>
#include <limits>
#include <optional>

namespace qm_core::rec {

// The nearest float to `d`, or none when `d` lies beyond the float range. Numbers within half a
// unit in the last place above the largest float still round down to it; anything further
// would become an infinity, which the writers can only write as null, so the value would be
// lost on the next save. The readers refuse those with their invalid-value message.
inline std::optional<float> narrow_f32(double d) {
  constexpr double limit = 0x1.ffffffp127;  // largest float + half an ulp
  if (!std::isfinite(d) || std::fabs(d) >= limit) return std::nullopt;
  if (std::fabs(d) > std::numeric_limits<float>::max())
    return d < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
  return static_cast<float>(d);
}

}  // namespace qm_core::rec
