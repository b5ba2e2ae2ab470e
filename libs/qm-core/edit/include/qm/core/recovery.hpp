// Mending what an older or hand-edited project can carry: clips that overlap on one lane are
// spread over new lanes of their track, and keyframes lying outside their clip are brought
// back to its edge.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/timeline.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_core::recovery {

using model::timeline::LaneKey;

// A lane whose clips overlapped, then the lanes made for it, in order.
using LaneGroup = std::vector<LaneKey>;

// Moves every clip but the first of each overlapping lane to a lane of its own; the number of
// clips moved. Footage lanes (screen, b-roll) only with `allow_footage`. Refuses projects with
// other problems; on any error the project is left as it was.
std::expected<std::size_t, edit::CoreError> repair_lanes(model::project::Project& project,
                                                         bool allow_footage);
// The same, given the errors `model::project::validate` finds in the project as it stands.
std::expected<std::size_t, edit::CoreError> repair_lanes(model::project::Project& project,
                                                         bool allow_footage,
                                                         std::span<const std::string> errors);

// Keys before the start or after the end of their clip move to that edge, or are dropped where
// a key of their property already stands there; keys end up in time order. The number of keys
// moved or dropped. Clips without length are left alone.
std::size_t pull_keyframes_into_clips(std::span<model::clip::Clip> clips);
std::size_t pull_keyframes_into_clips(model::project::Project& project);

// The lane of each clip on a picture track (screen to effects), in timeline order, repeats kept.
std::vector<LaneKey> visual_clip_lanes(std::span<const model::clip::Clip> clips);

// The entries of `lanes` that appear in `present`, in the order of `lanes`.
std::vector<LaneKey> stack_lanes_present(std::span<const LaneKey> lanes,
                                         std::span<const LaneKey> present);

// The stacking order with each lane that heads a group replaced by the whole group.
std::vector<LaneKey> expand_stack_order(std::span<const LaneKey> order,
                                        std::span<const LaneGroup> groups);

}  // namespace qm_core::recovery
