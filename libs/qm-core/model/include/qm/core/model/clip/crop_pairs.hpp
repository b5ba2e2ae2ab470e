#pragma once

// A crop as the part of the picture that stays, safe for drawing whatever the stored cuts are.

#include <array>

#include "qm/core/model/clip/placement.hpp"

namespace qm_core::model::clip {

// The kept rectangle (x, y, width, height, shares of the source): each pair of opposite cuts
// is held so the two leave at least 5 % of the picture, a NaN cut counts as 0.
std::array<float, 4> clamp_crop_pairs(const Crop& crop);

}  // namespace qm_core::model::clip
