// Whether an effect definition may enter a project: one version of it by itself, every version
// it carries, and how a variant turns it into another version of itself.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/logic/effect_variant.hpp"
#include "qm/core/model/transition_effect/transition_effect.hpp"

namespace qm_core::logic {

using model::transition_effect::TransitionEffect;

// The whole check: the effect, then its variants, each applied and checked by itself.
std::expected<void, edit::CoreError> check_transition_effect(const TransitionEffect& effect);

// A keyed number of an effect within [min, max]: at most 64 keys, every value finite and in
// range, keys at 0–1 each after the one before, easings within their limits; `name` starts
// each message.
std::expected<void, edit::CoreError> check_value_range(const model::transition_effect::Value& v,
                                                       std::string_view name, float min, float max);

// One version by itself; its variants are not looked at.
std::expected<void, edit::CoreError> check_effect_version(const TransitionEffect& effect);

}  // namespace qm_core::logic
