/*
 * Gathers ids, outer bounds and overlap counts from maps of frames stored as x, y, width, height.
 * The bounds and counts take a start value, so results can be accumulated over several maps.
 */
#include "qm/core/flex/frame_map.hpp"

#include <cmath>

namespace qm_core::flex {

namespace {

// A NaN gives way to the other value, in both places.
float low(float a, float b) { return std::fmin(a, b); }
float high(float a, float b) { return std::fmax(a, b); }

}  // namespace

void collect_frame_ids(const FrameMap& frames, FrameIdSet& ids) {
  for (const auto& [id, r] : frames) ids.insert(id);
}

// The result is left, top, right, bottom, and stays empty if `start` is empty and every frame is
// excluded.
FrameBounds bounds_of_frames_outside(const FrameMap& frames, const FrameIdSet& ids,
                                     FrameBounds start) {
  for (const auto& [id, r] : frames) {
    if (ids.contains(id)) continue;
    const float right = r[0] + r[2], bottom = r[1] + r[3];
    if (!start) {
      start = std::array<float, 4>{r[0], r[1], right, bottom};
      continue;
    }
    auto& b = *start;
    b = {low(b[0], r[0]), low(b[1], r[1]), high(b[2], right), high(b[3], bottom)};
  }
  return start;
}

std::size_t count_overlapping_pairs(const FrameMap& first, const FrameMap& second,
                                    std::size_t start) {
  for (const auto& [ia, a] : first)
    for (const auto& [ib, b] : second) {
      const float across = low(a[0] + a[2], b[0] + b[2]) - high(a[0], b[0]);
      // Frames that touch or overlap by at most 1 don't count: 0 to 100 against 99.5 to 200 shares
      // only 0.5. The negated test also rejects NaN.
      if (!(across > 1)) continue;
      const float down = low(a[1] + a[3], b[1] + b[3]) - high(a[1], b[1]);
      if (down > 1) ++start;
    }
  return start;
}

}  // namespace qm_core::flex
