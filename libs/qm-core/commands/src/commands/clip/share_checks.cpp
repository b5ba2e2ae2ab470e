/*
 * Tests optional floats against one inclusive range shared by the whole list and stops at the
 * first failure; an absent value passes, while NaN and infinity count as outside.
 */
#include "commands/clip/share_checks.hpp"

#include <cmath>

namespace qm_core::commands::clip {

using edit::CoreError;

bool within(float v, float low, float high) { return std::isfinite(v) && v >= low && v <= high; }

std::optional<CoreError> share_error(
    std::initializer_list<std::pair<const char*, const std::optional<float>*>> shares, float low,
    float high) {
  for (const auto& [field, value] : shares)
    if (*value && !within(**value, low, high))
      return CoreError::out_of_range(field, low, high, **value);
  return std::nullopt;
}

}  // namespace qm_core::commands::clip
