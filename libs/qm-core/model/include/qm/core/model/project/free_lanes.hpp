// Lanes of the shapes track that nothing uses yet, for layouts that give layers lanes of their
// own: searched from the highest index down, each free lane at most once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "qm/core/model/project/timeline.hpp"

namespace qm_core::model::timeline {

struct LaneKeyHash {
  std::size_t operator()(const LaneKey& k) const noexcept {
    return (static_cast<std::size_t>(k.track) << 16) | k.lane_index;
  }
};
using TakenLanes = std::unordered_set<LaneKey, LaneKeyHash>;

struct FreeShapesLaneSearch {
  std::uint16_t lowest = 0;
  std::uint16_t next = 65535;
  bool lowest_tried = false;
  const TakenLanes* taken = nullptr;  // only read
};

// The next shapes lane below the last one given that isn't taken; none once the range is used up.
std::optional<LaneKey> next_free_shapes_lane(FreeShapesLaneSearch& search);

}  // namespace qm_core::model::timeline
