// Keeping clip groups off the lanes of clips that are not theirs: the lift a group's moved
// members need, and lifting groups that an edit pushed onto other clips.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

// lane + by, refused (no free lane) past the last lane number.
std::expected<std::uint16_t, edit::CoreError> raised_lane(std::uint16_t lane, std::uint32_t by,
                                                          model::clip::TrackKind track);

// How many lanes `members` must all rise so that none overlaps a clip of `others` on the lane
// it lands on: the smallest k from 0 up to the highest lane of `others`, else one more than
// that lane; 0 when there are no others.
std::expected<std::uint16_t, edit::CoreError> group_lane_lift(
    std::span<const model::clip::Clip* const> members,
    std::span<const model::clip::Clip* const> others, model::clip::TrackKind track);

// After an edit's clip changes, a clip that now overlaps a clip of another group (or of no
// group) on its lane makes that group rise, members together, by the least lift that frees it
// and lands on no locked lane. Lifted members lose their transition; their changes in `list`
// are replaced, or appended for members the edit did not touch. At most 16 rounds.
std::expected<void, edit::CoreError> lift_groups_off_overlaps(
    const model::project::Project& project, edit::ChangeList& list);

}  // namespace qm_core::commands::clip
