// The rectangles a flex solve has placed, by slot, and the three questions the solver asks of
// them: which slots a map holds, the bounds of the ones added since, and how many pairs of two
// maps overlap.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace qm_core::flex {

// x, y (top left), width, height.
using FrameRect = std::array<float, 4>;
using FrameMap = std::unordered_map<std::uint32_t, FrameRect>;
using FrameIdSet = std::unordered_set<std::uint32_t>;
// min x, min y, max right, max bottom; none while nothing was added.
using FrameBounds = std::optional<std::array<float, 4>>;

void collect_frame_ids(const FrameMap& frames, FrameIdSet& ids);

// `start` grown by every rectangle whose id is not in `ids`; a NaN edge gives way to the other.
FrameBounds bounds_of_frames_outside(const FrameMap& frames, const FrameIdSet& ids,
                                     FrameBounds start);

// `start` plus the pairs (a of `first`, b of `second`) that overlap by more than 1 px both ways.
std::size_t count_overlapping_pairs(const FrameMap& first, const FrameMap& second,
                                    std::size_t start);

}  // namespace qm_core::flex
