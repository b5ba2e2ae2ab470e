// The values of a layer that can be locked against drags, presets, batch and agent edits.
#pragma once

#include <cstdint>

#include "qm/core/rec/forms.hpp"

namespace qm_core::model::motion_tools {

enum class LockProp : std::uint8_t {
  Position,
  Size,
  Rotation,
  Scale,
  Opacity,
  Depth,
  Tilt,
  Blend,
};

const rec::EnumDesc& describe(const LockProp*);

}  // namespace qm_core::model::motion_tools
