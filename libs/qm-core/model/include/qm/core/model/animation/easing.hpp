// How an animated value travels from one keyframe to the next.
#pragma once

#include <variant>

#include "qm/core/rec/forms.hpp"

namespace qm_core::model::animation {

// One struct per easing; the last two carry their curve's numbers.
namespace easing {

#define QM_EASING_UNIT(Name)                      \
  struct Name {                                   \
    bool operator==(const Name&) const = default; \
  };
QM_EASING_UNIT(Linear)
QM_EASING_UNIT(EaseIn)
QM_EASING_UNIT(EaseOut)
QM_EASING_UNIT(EaseInOut)
QM_EASING_UNIT(ExpoIn)
QM_EASING_UNIT(ExpoOut)
QM_EASING_UNIT(ExpoInOut)
QM_EASING_UNIT(BackIn)
QM_EASING_UNIT(BackOut)
QM_EASING_UNIT(ElasticOut)
QM_EASING_UNIT(BounceOut)
QM_EASING_UNIT(Spring)
QM_EASING_UNIT(Hold)
#undef QM_EASING_UNIT

// A spring with a chosen bounce: 0 settles without overshoot, up to 0.9 very bouncy.
struct SpringBounce {
  float bounce = 0;
  bool operator==(const SpringBounce&) const = default;
};

// A CSS-style cubic Bézier through (0,0), (x1,y1), (x2,y2), (1,1).
struct CubicBezier {
  float x1 = 0;
  float y1 = 0;
  float x2 = 0;
  float y2 = 0;
  bool operator==(const CubicBezier&) const = default;
};

const rec::RecordDesc& describe(const SpringBounce*);
const rec::RecordDesc& describe(const CubicBezier*);

}  // namespace easing

using EasingBase =
    std::variant<easing::Linear, easing::EaseIn, easing::EaseOut, easing::EaseInOut, easing::ExpoIn,
                 easing::ExpoOut, easing::ExpoInOut, easing::BackIn, easing::BackOut,
                 easing::ElasticOut, easing::BounceOut, easing::Spring, easing::Hold,
                 easing::SpringBounce, easing::CubicBezier>;

struct Easing : EasingBase {
  using EasingBase::EasingBase;
  // ease_in_out is what every holder of an easing assumes when none is given.
  Easing() : EasingBase(easing::EaseInOut{}) {}

  // The eased progress for a linear progress `t` (clamped to 0..1 first). Pure; a NaN
  // progress gives NaN.
  float apply(float t) const;

  friend bool operator==(const Easing& a, const Easing& b) {
    return static_cast<const EasingBase&>(a) == static_cast<const EasingBase&>(b);
  }
};

const rec::VariantDesc& describe(const Easing*);

}  // namespace qm_core::model::animation
