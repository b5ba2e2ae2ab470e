/*
 * Gives the listed clips the same motion blur, or takes it off when the argument is empty, as a
 * list of before and after changes.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_motion_blur.hpp"

#include <utility>

#include "logic/listed_clips.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

using edit::CoreError;
using model::clip::Clip;

namespace clip_set_motion_blur {

Result run(const Project& project, const ClipSetMotionBlur& args) {
  if (args.clip_ids.empty()) return std::unexpected(logic::empty_clip_ids_error());
  // Checked before the first clip is looked up; 360 itself passes.
  if (args.motion_blur && args.motion_blur->shutter_deg && *args.motion_blur->shutter_deg > 360)
    return std::unexpected(
        CoreError::out_of_range("shutter_deg", 0, 360, *args.motion_blur->shutter_deg));
  edit::ChangeList out;
  for (const ClipId& id : args.clip_ids) {
    auto found = project.timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& c = **found;
    // A clip that already has this setting adds no change, which includes clearing a clip without
    // blur.
    if (c.motion_blur == args.motion_blur) continue;
    Clip after = c;
    after.motion_blur = args.motion_blur;
    edit::push_clip_changed(out, c, std::move(after));
  }
  return out;
}

}  // namespace clip_set_motion_blur

}  // namespace qm_core::commands::clip
