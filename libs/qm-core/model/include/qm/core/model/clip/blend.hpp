// How a layer's colours mix with what lies under it.
#pragma once

#include <cstdint>

#include "qm/core/rec/forms.hpp"

namespace qm_core::model::clip {

// The index is what the compositor's shaders receive (normal 0 ... subtract 6).
enum class BlendMode : std::uint8_t {
  Normal,
  Screen,
  Add,
  Multiply,
  Lighten,
  Darken,
  Subtract,
};

const rec::EnumDesc& describe(const BlendMode*);

}  // namespace qm_core::model::clip
