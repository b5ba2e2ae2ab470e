#pragma once

// Reading an effect's numbers at one progress: keyed values, the effect's controls, colours,
// and the checks every number from a file passes before it reaches the GPU (finite and within
// its range). Also which layer kinds and filters the effect pass draws today.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/model/transition_effect/transition_effect.hpp"

namespace qm_engine::effects {

namespace te = qm_core::model::transition_effect;
namespace eg = qm_core::model::effect_graph;

// What layer values are read against: the progress and the effect being drawn. The controls'
// values come from the effect context the pass installs on its thread while it draws
// (`qm_core::model::clip_effect::EffectContextScope`).
struct ValueScope {
  float progress = 0;
  const te::TransitionEffect* effect = nullptr;
};

// A keyed number at the progress: held before the first and after the last key, eased between
// two keys by the earlier key's easing; the plain value without keys.
float keyed_value(const te::Value& value, float progress);
// The number as drawn: a cycling value's keys read at the installed effect context's cycle
// phase, then driven by its control (multiply, replace or add) when it names one the context
// holds, then the clip's bound measure added when the context has it (`te::Value::value_at`).
float value_at(const te::Value& value, const ValueScope& scope);

// A number from a file made safe for a uniform: not finite gives `fallback`, then held to
// [lo, hi].
float checked(float v, float lo, float hi, float fallback);

// A colour of an effect layer at the progress, straight RGB 0-1; unreadable text is white.
std::array<float, 3> color_at(const eg::ColorValue& color, float progress);

// The kinds of layer and filter of the stack the effect pass cannot draw yet, by name
// ("layer gradient", "filter warp", "3D layer", ...), each once; empty when it draws it all.
std::vector<std::string> undrawn_parts(const std::vector<eg::EffectGraphLayer>& stack);

// Why the frame draws an effect's picture without it (its clip plain, a transition's own look),
// empty when the pass draws it: a stack without layers would draw nothing in the picture's
// place, a stack holding what the pass cannot draw yet would draw part of it.
std::string why_not_drawn(const std::vector<eg::EffectGraphLayer>& stack);

// The shader layers of the stack (not hidden, groups included) whose code does not build, each
// as `shader layer "<name>" draws nothing: <why>`. The effect still draws; those layers show
// nothing.
std::vector<std::string> shader_errors(const std::vector<eg::EffectGraphLayer>& stack);

}  // namespace qm_engine::effects
