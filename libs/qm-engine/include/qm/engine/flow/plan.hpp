#pragma once

// Which flow chunks a project's slowed clips need: chunk c covers the source frame pairs
// (8c + i, 8c + i + 1) for i = 0 … 7.

#include <cstdint>
#include <vector>

#include "qm/core/model/clip/clip.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_engine::flow {

// Smooth slow motion, not a freeze frame, and a video media item of the project.
bool takes_flow(const qm_core::model::project::Project& project, const qm_core::model::clip::Clip& clip);

// The chunks the clip's slowed parts (below 0.97 × speed) need, ascending and distinct, sampled
// every half output frame.
std::vector<std::int64_t> chunks_for_clip(const qm_core::model::project::Project& project,
                                          const qm_core::model::clip::Clip& clip, double frame_us);

}  // namespace qm_engine::flow
