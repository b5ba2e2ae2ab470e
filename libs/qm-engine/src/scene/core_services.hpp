#pragma once

// Small clip services the scene reads that belong with the clip model; kept here until the
// model's module takes them over.

#include <array>

#include "qm/core/model/clip/placement.hpp"

namespace qm_engine::scene {

// A crop as the kept rectangle (x, y, width, height, shares of the source): each pair of
// opposite cuts is held so the two leave at least 5 % of the picture, a NaN cut counts as 0.
std::array<float, 4> clamp_crop_pairs(const qm_core::model::clip::Crop& crop);

}  // namespace qm_engine::scene
