// How a variant turns an effect definition into another version of itself: shared by the edit
// checks and the renderer, which draws a transition's effect with the clip's variant applied.
#pragma once

#include <cstdint>
#include <expected>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/transition_effect/transition_effect.hpp"

namespace qm_core::logic {

// Version `n` of the effect (0 the effect itself), without variants.
std::expected<model::transition_effect::TransitionEffect, edit::CoreError> effect_with_variant(
    const model::transition_effect::TransitionEffect& effect, std::uint32_t n);

}  // namespace qm_core::logic
