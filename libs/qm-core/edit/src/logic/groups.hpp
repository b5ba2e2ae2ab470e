// Routines of the edits that make, trim and insert clip groups: naming a new level, finding a
// group's members, the room a member has at its edges, keeping entrance and exit keys with
// their edge, and the lane shift that puts new layers on free lanes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// The name a new group or sub-group takes: the given one trimmed and cut to 60 characters,
// "Group" when none is given or nothing is left.
std::string new_group_name(const std::optional<std::string>& name);

// The clips of the group or sub-group `group` (their group's id or one of its parts' ids), in
// list order.
std::vector<const model::clip::Clip*> group_members(std::span<const model::clip::Clip> clips,
                                                    const GroupId& group);

// Both without a group, or both in groups of the same id.
bool same_group_membership(const model::clip::Clip& a, const model::clip::Clip& b);

// How far, in timeline time, a clip's edges may move out before it reads past its media: from
// its start back to the media's start, and from its end on to the media's end. Looped,
// play-once and overlay clips and clips without a media length have 24 hours either side.
struct EdgeRoom {
  Time before{};
  Time after{};
};
EdgeRoom media_edge_room(const model::project::Project& project, const model::clip::Clip& clip);

// After one edge of a clip moved by `moved` (new − old), the keys past the clip's largest gap
// between keys (its exit) keep their place relative to the clip's end; those before it (its
// entrance) stay relative to its start. `old_duration` is the clip's length before the trim.
void keep_keys_with_their_edge(model::clip::Clip& clip, Time old_duration, Time moved,
                               bool end_edge);

// The fewest lanes n the new clips on `track` must all rise so that none overlaps (half-open)
// a project clip on its new lane; locks are not looked at. Invalid when a clip would pass the
// last lane number.
std::expected<std::uint16_t, edit::CoreError> lane_shift_for_track(
    const model::project::Project& project, model::clip::TrackKind track,
    std::span<const model::clip::Clip> new_clips);

}  // namespace qm_core::logic
