#pragma once

// A transition drawn by an effect-lab effect: its layers, read at the moment, move, scale,
// turn, fade, blur and mask the two pictures of the cut and add film looks and colour fills
// above them. Effects are drawn with the clip's variant applied; the applied versions are
// kept in the engine's caches (caches/caches.hpp) so a frame does not rebuild them.

#include <memory>
#include <variant>
#include <vector>

#include "qm/core/model/transition_effect/transition_effect.hpp"
#include "qm/engine/draw_list/scene.hpp"

namespace qm_engine::transitions {

using qm_core::model::transition_effect::TransitionEffect;

// One item the effect lays in above the top picture: a colour layer (film looks) or a quad.
using TransitionItem = std::variant<draw_list::ColorLayer, draw_list::Shape>;

// A keyed number of an effect layer at progress `t`: held before the first and after the last
// key, eased between two keys by the earlier key's easing; the plain value without keys.
float effect_value_at(const qm_core::model::transition_effect::Value& value, float t);

// Applies the effect's layers at progress `t` to `a` (the picture of the effect's own side,
// `a_side`) and `b` (the other), and returns what goes above the top picture. `seconds` is
// the time film looks animate by; width and height are the output's.
std::vector<TransitionItem> transition_lab_layers(
    const TransitionEffect& effect, qm_core::model::transition_effect::EffectClip a_side,
    draw_list::Camera& a, draw_list::Camera& b, float t, float seconds, std::uint32_t width,
    std::uint32_t height);

// The effect with `variant` applied (1 = its first variant). Variant 0, one past its list or
// one that cannot be applied give the effect itself, unchanged.
std::shared_ptr<const TransitionEffect> effect_with_variant(const TransitionEffect& effect,
                                                            std::uint8_t variant);

}  // namespace qm_engine::transitions
