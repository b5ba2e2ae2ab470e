// Steps that set a group member's own records (motion, masks, multicam) on one copied clip.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/clip.hpp"

namespace qm_core::commands::clip {

using model::clip::Clip;

// No pivot, no keys, no offset, rotation or depth, scale and opacity 1 (a NaN is not at rest);
// the in and out animations don't count.
bool motion_at_rest(const model::clip::GroupMotion& motion);
// The group's motion record replaced by `motion`, or taken off when it is at rest.
void set_group_motion(Clip& clip, const model::clip::GroupMotion& motion);
void set_group_mask(Clip& clip, const GroupId& group,
                    const std::optional<model::clip::GroupMask>& mask);
// The member's first multicam record of that group replaced whole; members without one stay.
void switch_group_multicam(Clip& clip, const model::clip::GroupMulticam& multicam);

}  // namespace qm_core::commands::clip
