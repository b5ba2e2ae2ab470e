// A clip group's members and the records every member carries alike: who belongs to a group or
// sub-group, how far back each member's lane sits, and the group's own motion.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/group_motion.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/timeline.hpp"

namespace qm_core::logic {

// The ids of the clips that belong to `group` (`group_members`), in timeline order; Invalid
// "group must list at least one item" when none does.
std::expected<std::vector<ClipId>, edit::CoreError> group_member_ids(
    std::span<const model::clip::Clip> clips, const GroupId& group);

// One depth step per member, in the members' order: 0 for the frontmost lane among the
// members' lanes, 1 for the next one back, and so on. Members off the visual stacking order
// (sound and group lanes) have none.
std::vector<std::optional<std::size_t>> group_depth_steps(const model::timeline::Timeline& timeline,
                                                          std::span<const ClipId> members);

// A group's members (timeline order) and the motion they carry for it.
struct GroupMembersAndMotion {
  std::vector<ClipId> members;
  model::clip::GroupMotion motion;
};

// The motion a group has before anything moved it.
model::clip::GroupMotion default_group_motion(const GroupId& group);

// Members of `group` and the first motion record for it among them (the default motion when
// none carries one); Invalid "no group with that id" without members.
std::expected<GroupMembersAndMotion, edit::CoreError> group_members_and_motion(
    std::span<const model::clip::Clip> clips, const GroupId& group);

// Whether `value` may be given for the group motion's `property`.
std::expected<void, edit::CoreError> group_motion_value_check(model::animation::AnimProp property,
                                                              float value);

// Writes `motion` onto every member in place of its record for the motion's group; a motion at
// its default values (In & Out entries aside) is left off. Members that changed give a clip
// change each.
std::expected<edit::ChangeList, edit::CoreError> set_group_motion_on_members(
    const model::project::Project& project, std::span<const ClipId> members,
    const model::clip::GroupMotion& motion);

}  // namespace qm_core::logic
