// Blur across a layer: the progressive blur ramp, and the lens-like focus that keeps part of
// the layer sharp.
#pragma once

#include <cstdint>
#include <span>

#include "qm/core/rec/forms.hpp"

namespace qm_core::model::blur_ramp {

// Which way the blur grows across the layer.
enum class BlurRampDirection : std::uint8_t {
  LeftToRight,
  RightToLeft,
  TopToBottom,
  BottomToTop,
  Outwards,
  Angle,
};

// How the blur grows from sharp to full.
enum class BlurRampFalloff : std::uint8_t {
  Linear,
  EaseIn,
  EaseOut,
  Smooth,
};

struct BlurRamp {
  float amount = 24;  // px at 1080p at the far end
  float start = 0;    // 0 to 1 along the direction
  float end = 1;      // an end before the start runs the ramp backwards
  BlurRampDirection direction = BlurRampDirection::LeftToRight;
  float angle = 0;  // degrees, for the `angle` direction
  BlurRampFalloff falloff = BlurRampFalloff::Linear;

  bool operator==(const BlurRamp&) const = default;
};

const rec::EnumDesc& describe(const BlurRampDirection*);
const rec::EnumDesc& describe(const BlurRampFalloff*);
const rec::RecordDesc& describe(const BlurRamp*);

}  // namespace qm_core::model::blur_ramp

namespace qm_core {
struct Time;
}
namespace qm_core::model::animation {
struct Keyframe;
}
namespace qm_core::model::clip {
struct FocusValues;
}

namespace qm_core::model::focus {

enum class FocusShape : std::uint8_t {
  Lens,
  Band,
  Spot,
  Fade,
};

enum class FocusSpot : std::uint8_t {
  Round,
  Wide,
};

enum class FocusLook : std::uint8_t {
  Clean,
  Bokeh,
};

enum class FocusFollow : std::uint8_t {
  Off,
  Pointer,
  Clicks,
};

struct Focus {
  FocusShape shape = FocusShape::Band;
  float blur = 24;  // strongest blur, px at 1080p
  float sharp = 0.3f;
  float softness = 0.4f;
  float angle = 0;  // degrees
  float x = 0.5f;   // the focus point, 0 to 1 across
  float y = 0.5f;
  FocusSpot spot = FocusSpot::Round;
  FocusLook look = FocusLook::Clean;
  FocusFollow follow = FocusFollow::Off;
  float smoothing = 0.5f;
  float start = 0;  // fade only
  float end = 1;
  blur_ramp::BlurRampFalloff falloff = blur_ramp::BlurRampFalloff::Smooth;

  // These settings at local time t: each number from its keys when keyed, else as stored.
  // The blur of a fade with no "focus" keys comes from "blur_ramp_amount", and an angle with no
  // "focus_angle" keys from "blur_ramp_angle". The blur is held to 0..200 for a lens and 0..120
  // otherwise, sharpness and softness to 0..2, the point and the fade's ends to -1..2; a value
  // that is not a number is left as it is. The choices (shape, falloff, spot, look, follow) are
  // copied. (Defined with the clip's evaluation, in clip_eval.cpp.)
  clip::FocusValues evaluate_at(std::span<const animation::Keyframe> keys, Time t) const;

  bool operator==(const Focus&) const = default;
};

const rec::EnumDesc& describe(const FocusShape*);
const rec::EnumDesc& describe(const FocusSpot*);
const rec::EnumDesc& describe(const FocusLook*);
const rec::EnumDesc& describe(const FocusFollow*);
const rec::RecordDesc& describe(const Focus*);

}  // namespace qm_core::model::focus
