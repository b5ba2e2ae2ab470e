// The timeline's queries over a list of clips in place of the timeline's own: part of a
// timeline with clips of its own, as one frame of the engine draws it.
#pragma once

#include <span>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/timeline.hpp"

namespace qm_core::model::timeline {

// `lane_stack_order` over the clips of the list.
std::vector<LaneKey> lane_stack_order(std::span<const clip::Clip* const> clips,
                                      std::span<const LaneKey> stack);

}  // namespace qm_core::model::timeline

namespace qm_core::model::timing {

// `clip_timing` with the cuts looked for among the list's clips.
TimeMap clip_timing(const project::Project& project, std::span<const clip::Clip* const> clips,
                    const clip::Clip& clip);

}  // namespace qm_core::model::timing
