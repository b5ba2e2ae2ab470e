#include "qm/core/model/clip/crop_pairs.hpp"

#include <algorithm>
#include <cmath>

namespace qm_core::model::clip {
namespace {

// One pair of opposite cuts, each 0..0.95, scaled down together when they overlap.
std::array<float, 2> clamp_pair(float a, float b) {
  a = std::isfinite(a) ? std::clamp(a, 0.0f, 0.95f) : 0.0f;
  b = std::isfinite(b) ? std::clamp(b, 0.0f, 0.95f) : 0.0f;
  const float sum = a + b;
  if (sum > 0.95f) {
    a *= 0.95f / sum;
    b *= 0.95f / sum;
  }
  return {a, std::max(1.0f - a - b, 0.05f)};
}

}  // namespace

std::array<float, 4> clamp_crop_pairs(const Crop& crop) {
  const auto [x, w] = clamp_pair(crop.left, crop.right);
  const auto [y, h] = clamp_pair(crop.top, crop.bottom);
  return {x, y, w, h};
}

}  // namespace qm_core::model::clip
