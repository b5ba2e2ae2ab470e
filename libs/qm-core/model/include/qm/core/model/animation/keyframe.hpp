// Keyframes: a value of one animatable property at a time inside a clip.
#pragma once

#include <cstdint>

#include "qm/core/model/animation/easing.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::animation {

// A property that keyframes can animate; values in their JSON order.
enum class AnimProp : std::uint8_t {
  X,
  Y,
  Width,
  Height,
  Rotation,
  Opacity,
  Scale,
  Progress,
  Blur,
  RotateX,
  RotateY,
  Z,
  Reveal,
  Glitch,
  Focus,
  FocusX,
  FocusY,
  Shake,
  Tracking,
  Weight,
  PanX,
  PanY,
  BlurRampAmount,
  BlurRampStart,
  BlurRampEnd,
  BlurRampAngle,
  TrimStart,
  TrimEnd,
  TrimOffset,
  PathOffset,
  MotionProgress,
  CropLeft,
  CropTop,
  CropRight,
  CropBottom,
  FramePadding,
  FrameCorners,
  Exposure,
  Contrast,
  Saturation,
  Temperature,
  Vignette,
  LookBlur,
  DeviceOpen,
  GradientAngle,
  GradientShift,
  GradientHue,
  Volume,
  Balance,
  RepeaterCopies,
  RepeaterOffsetX,
  RepeaterOffsetY,
  RepeaterRotation,
  RepeaterScale,
  RepeaterOpacity,
  FocusSharp,
  FocusSoftness,
  FocusAngle,
};

inline constexpr int anim_prop_count = 58;

const rec::EnumDesc& describe(const AnimProp*);

// A value at a time inside a clip; `easing` leads on to the next key of the same property.
struct Keyframe {
  AnimProp property = AnimProp::X;
  Time time{};  // from the clip's start
  float value = 0;
  Easing easing{};
  bool locked = false;  // enforced by the edit commands

  bool operator==(const Keyframe&) const = default;
};

const rec::RecordDesc& describe(const Keyframe*);

}  // namespace qm_core::model::animation
