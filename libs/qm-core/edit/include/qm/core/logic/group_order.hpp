// Groups in the order of their highest stacked lane.
#pragma once

#include <span>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/timeline.hpp"

namespace qm_core::logic {

// Group A before group B: A reaches higher in `stack` (its members' top stacked lane), or A
// has stacked members and B none.
bool groups_by_top_lane(std::span<const model::timeline::LaneKey> stack,
                        std::span<const model::clip::Clip* const> a,
                        std::span<const model::clip::Clip* const> b);

}  // namespace qm_core::logic
