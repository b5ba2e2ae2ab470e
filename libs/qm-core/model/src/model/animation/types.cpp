/*
 * Gathers the operation tables of the animation types into one constant array, so a caller can
 * walk the whole set without naming the types. The array is static, so the returned span stays
 * valid after the call.
 */
#include "qm/core/model/animation/types.hpp"

#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/animation/expression.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::animation {

std::span<const rec::TypeOps* const> animation_types() {
  static constexpr const rec::TypeOps* types[] = {
      rec::ops<Easing>(),
      rec::ops<easing::SpringBounce>(),
      rec::ops<easing::CubicBezier>(),
      rec::ops<LoopMode>(),
      rec::ops<AnimProp>(),
      rec::ops<Keyframe>(),
      rec::ops<Expression>(),
      rec::ops<expression::Wiggle>(),
      rec::ops<expression::Oscillate>(),
      rec::ops<expression::Loop>(),
  };
  return types;
}

}  // namespace qm_core::model::animation
