// Range checks of the clip-layer commands: values and shares given as optional floats.
#pragma once

#include <initializer_list>
#include <optional>
#include <utility>

#include "qm/core/edit/core_error.hpp"

namespace qm_core::commands::clip {

// Whether v is a number within low..high.
bool within(float v, float low, float high);

// The first given share outside low..high, in the order listed.
std::optional<edit::CoreError> share_error(
    std::initializer_list<std::pair<const char*, const std::optional<float>*>> shares, float low,
    float high);

}  // namespace qm_core::commands::clip
