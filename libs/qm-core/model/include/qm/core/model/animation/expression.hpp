// Expressions: motion that runs by itself on top of a clip's keyframes.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::animation {

// How looping keyframes repeat.
enum class LoopMode : std::uint8_t {
  Cycle,
  PingPong,
};

const rec::EnumDesc& describe(const LoopMode*);

// Amounts are in the property's unit, except x, y, width and height: canvas pixels at
// 1920 x 1080.
namespace expression {

// Smooth random drift round the value.
struct Wiggle {
  AnimProp property = AnimProp::X;
  float amount = 0;
  float frequency = 2;  // wiggles a second
  std::uint32_t seed = 0;
  bool operator==(const Wiggle&) const = default;
};

// A steady sine swing round the value.
struct Oscillate {
  AnimProp property = AnimProp::X;
  float amount = 0;
  Time period = Time::from_secs(1);  // one full swing
  float phase = 0;                   // where in the swing it starts, 0..1
  bool operator==(const Oscillate&) const = default;
};

// The keyframes played again after the last one.
struct Loop {
  std::optional<AnimProp> property;  // none: every keyed property
  LoopMode mode = LoopMode::Cycle;
  bool operator==(const Loop&) const = default;
};

const rec::RecordDesc& describe(const Wiggle*);
const rec::RecordDesc& describe(const Oscillate*);
const rec::RecordDesc& describe(const Loop*);

}  // namespace expression

using ExpressionBase = std::variant<expression::Wiggle, expression::Oscillate, expression::Loop>;

struct Expression : ExpressionBase {
  using ExpressionBase::ExpressionBase;

  friend bool operator==(const Expression& a, const Expression& b) {
    return static_cast<const ExpressionBase&>(a) == static_cast<const ExpressionBase&>(b);
  }
};

const rec::VariantDesc& describe(const Expression*);

}  // namespace qm_core::model::animation
