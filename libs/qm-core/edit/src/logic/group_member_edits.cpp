/*
 * Gathers a group's clips and reads, checks and rewrites the motion the group carries. The motion
 * has no home of its own here: members hold copies of it, so a read takes the first copy found in
 * clip order and a write goes to each id the caller lists. To change one value, a caller reads the
 * motion, alters it and hands the whole record back to the write, which replaces rather than
 * merges. Depth steps are worked out afresh from the timeline's lane stack.
 */
#include "logic/group_member_edits.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "logic/groups.hpp"
#include "logic/listed_clips.hpp"
#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/model/project/lanes.hpp"

namespace qm_core::logic {

using model::timeline::lane_stack_order;
using model::timeline::LaneKey;

using edit::CoreError;
using model::animation::AnimProp;
using model::clip::Clip;
using model::clip::GroupMotion;

std::expected<std::vector<ClipId>, CoreError> group_member_ids(std::span<const Clip> clips,
                                                               const GroupId& group) {
  std::vector<ClipId> ids = model::clip::clip_ids_in_group_or_part(clips, group);
  if (ids.empty()) return std::unexpected(CoreError::invalid("group must list at least one item"));
  return ids;
}

// The highest stack position is the frontmost and gets step 0. With positions 5, 2, none, 5 the
// distinct list is 2, 5 and the steps are 0, 1, none, 0.
std::vector<std::optional<std::size_t>> group_depth_steps(const model::timeline::Timeline& timeline,
                                                          std::span<const ClipId> members) {
  const std::vector<LaneKey> order = lane_stack_order(timeline, timeline.stack);
  std::vector<std::optional<std::size_t>> positions;
  positions.reserve(members.size());
  for (const ClipId& id : members) {
    const Clip* c = timeline.find_clip(id);
    // An unknown id or a lane outside the order still takes a slot, so results line up with
    // `members`.
    std::optional<std::size_t> at;
    if (c) {
      const auto it = std::find(order.begin(), order.end(), LaneKey{c->track, c->lane_index});
      if (it != order.end()) at = static_cast<std::size_t>(it - order.begin());
    }
    positions.push_back(at);
  }
  std::vector<std::size_t> distinct;
  for (const auto& p : positions)
    if (p) distinct.push_back(*p);
  // `unique` only joins neighbours, so the sort must come first; members on one lane then share a
  // step.
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (auto& p : positions) {
    if (!p) continue;
    // Each position came from this list, so the search finds its exact rank, which is below the
    // size, and the subtraction can't wrap.
    const auto index = static_cast<std::size_t>(
        std::lower_bound(distinct.begin(), distinct.end(), *p) - distinct.begin());
    p = distinct.size() - 1 - index;
  }
  return positions;
}

GroupMotion default_group_motion(const GroupId& group) {
  GroupMotion m;
  m.group = group;
  return m;
}

std::expected<GroupMembersAndMotion, CoreError> group_members_and_motion(
    std::span<const Clip> clips, const GroupId& group) {
  GroupMembersAndMotion out;
  const GroupMotion* found = nullptr;
  for (const Clip* c : group_members(clips, group)) {
    out.members.push_back(c->id);
    // The loop goes on after a record is found because the later members must still be listed.
    if (found) continue;
    for (const GroupMotion& m : c->group_motions)
      if (m.group == group) {
        found = &m;
        break;
      }
  }
  if (out.members.empty()) return std::unexpected(CoreError::invalid("no group with that id"));
  out.motion = found ? *found : default_group_motion(group);
  return out;
}

std::expected<void, CoreError> group_motion_value_check(AnimProp property, float value) {
  // NaN would pass the comparisons below, as each is false for it, so it is refused first.
  if (!std::isfinite(value)) return std::unexpected(CoreError::invalid("values must be numbers"));
  switch (property) {
    case AnimProp::X:
    case AnimProp::Y:
      if (std::fabs(value) > 10)
        return std::unexpected(CoreError::out_of_range("x/y", -10, 10, value));
      break;
    case AnimProp::Opacity:
      if (value < 0 || value > 1)
        return std::unexpected(CoreError::out_of_range("opacity", 0, 1, value));
      break;
    case AnimProp::Scale:
      if (value < 0 || value > 20)
        return std::unexpected(CoreError::out_of_range("scale", 0, 20, value));
      break;
    // Other properties take any finite value.
    default:
      break;
  }
  return {};
}

namespace {

// Default in every value the renderer uses; In & Out entries alone move nothing.
bool is_resting(const GroupMotion& m) {
  return m.keyframes.empty() && !m.pivot && m.x == 0 && m.y == 0 && m.scale == 1 &&
         m.rotation == 0 && m.opacity == 1 && m.rotate_x == 0 && m.rotate_y == 0 && m.z == 0;
}

}  // namespace

std::expected<edit::ChangeList, CoreError> set_group_motion_on_members(
    const model::project::Project& project, std::span<const ClipId> members,
    const GroupMotion& motion) {
  const bool keep = !is_resting(motion);
  // The old record goes before the new one is added, so the group's record ends up last in the
  // clip's list.
  return modify_listed_clips(project.timeline, members, [&](Clip& c) {
    model::clip::drop_group_motion(c.group_motions, motion.group);
    if (keep) c.group_motions.push_back(motion);
  });
}

}  // namespace qm_core::logic
