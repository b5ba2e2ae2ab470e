// The one luma weighting of red, green and blue (BT.709's), for grades, colour readings and
// text-on-colour choices alike.
#pragma once

#include <array>

namespace qm_core::model {

// 0.2126 R + 0.7152 G + 0.0722 B, in the channels' own unit (0-1 or 0-255).
inline float luma709(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
inline float luma709(const std::array<float, 3>& rgb) { return luma709(rgb[0], rgb[1], rgb[2]); }

}  // namespace qm_core::model
