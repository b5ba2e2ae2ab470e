/*
 * Sets a group's motion, mask or multicam record on one copied clip, leaving the records of other
 * groups alone. Motion and mask are removed first and then added again if there is something to
 * store. Multicam is only overwritten where a record exists.
 */
#include "commands/clip/group_member_steps.hpp"

#include <utility>

#include "qm/core/model/clip/group_lists.hpp"

namespace qm_core::commands::clip {

bool motion_at_rest(const model::clip::GroupMotion& m) {
  // Written so that a NaN anywhere fails a comparison.
  return !m.pivot && m.keyframes.empty() && m.x == 0 && m.y == 0 && m.rotation == 0 &&
         m.rotate_x == 0 && m.rotate_y == 0 && m.z == 0 && m.scale == 1 && m.opacity == 1;
}

void set_group_motion(Clip& clip, const model::clip::GroupMotion& motion) {
  model::clip::drop_group_motion(clip.group_motions, motion.group);
  // A motion at rest changes nothing on screen, so it is stored as no record at all.
  if (!motion_at_rest(motion)) clip.group_motions.push_back(motion);
}

void set_group_mask(Clip& clip, const GroupId& group,
                    const std::optional<model::clip::GroupMask>& mask) {
  std::erase_if(clip.group_masks,
                [&](const model::clip::GroupMask& m) { return m.group == group; });
  if (mask) {
    model::clip::GroupMask m = *mask;
    // The group passed in wins over the one inside the mask, so a mask taken from another group
    // can be reused.
    m.group = group;
    clip.group_masks.push_back(std::move(m));
  }
}

void switch_group_multicam(Clip& clip, const model::clip::GroupMulticam& multicam) {
  for (auto& m : clip.group_multicams)
    if (m.group == multicam.group) {
      m = multicam;
      return;
    }
}

}  // namespace qm_core::commands::clip
