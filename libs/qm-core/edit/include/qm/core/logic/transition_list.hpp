// Where transitions run among a list of clips in place of the timeline's own (one frame's).
#pragma once

#include <span>
#include <vector>

#include "qm/core/logic/transitions.hpp"

namespace qm_core::logic {

// `clip_ending_at_start` and `transition_places` among the list's clips.
const model::clip::Clip* clip_ending_at_start(std::span<const model::clip::Clip* const> clips,
                                              const model::clip::Clip& clip);
std::vector<TransitionPlace> transition_places(std::span<const model::clip::Clip* const> clips,
                                               const model::clip::Clip& clip);

}  // namespace qm_core::logic
