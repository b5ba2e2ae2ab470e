// Keyframe reduction: which frames of a per-frame track must stay as keys so that straight
// lines between them reproduce every dropped sample within a tolerance. The first and the last
// frame are always kept and a kept value is never changed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qm/engine/vector/vector_doc.hpp"

namespace qm_engine::vector {

std::vector<std::uint64_t> reduce_keys(std::span<const float> samples, float tolerance);
// A sample passes when both its x and its y are within the tolerance.
std::vector<std::uint64_t> reduce_key_pairs(std::span<const Vec2> samples, float tolerance);

}  // namespace qm_engine::vector
