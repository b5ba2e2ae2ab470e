/*
 * Hands out untaken Shapes lanes from s.next downwards, one per call, keeping its place in the
 * search object between calls.
 */
#include "qm/core/model/project/free_lanes.hpp"

namespace qm_core::model::timeline {

std::optional<LaneKey> next_free_shapes_lane(FreeShapesLaneSearch& s) {
  const auto taken = [&](std::uint16_t i) {
    return s.taken && s.taken->contains(LaneKey{clip::TrackKind::Shapes, i});
  };
  if (s.lowest_tried || s.next < s.lowest) return std::nullopt;
  while (s.next > s.lowest) {
    const std::uint16_t i = s.next--;
    if (!taken(i)) return LaneKey{clip::TrackKind::Shapes, i};
  }
  // The lowest lane is handled outside the loop, with a flag, because decrementing an unsigned
  // index past zero would wrap.
  s.lowest_tried = true;
  if (taken(s.lowest)) return std::nullopt;
  return LaneKey{clip::TrackKind::Shapes, s.lowest};
}

}  // namespace qm_core::model::timeline
