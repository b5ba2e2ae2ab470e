/*
 * Changes the project's motion blur field by field: options left out keep their stored value.
 */
#include <utility>

#include "commands/body.hpp"
#include "qm/core/commands/project/project_set_motion_blur.hpp"
#include "commands/project/presentation_change.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::project {

namespace project_set_motion_blur {

Result run(const Project& project, const ProjectSetMotionBlur& args) {
  // Too wide an angle is refused, not clamped; 360 itself is allowed.
  if (args.shutter_deg && *args.shutter_deg > 360)
    return std::unexpected(edit::CoreError::out_of_range("shutter_deg", 0, 360, *args.shutter_deg));
  auto presentation = project.presentation;
  // A project without the setting starts from these values, so giving only an angle of 90 stores
  // it with blur still off.
  model::presentation::MotionBlur blur = presentation.motion_blur.value_or(
      model::presentation::MotionBlur{.on = false, .shutter_deg = 180, .frame_blend = true});
  if (args.on) blur.on = *args.on;
  if (args.shutter_deg) blur.shutter_deg = *args.shutter_deg;
  if (args.frame_blend) blur.frame_blend = *args.frame_blend;
  presentation.motion_blur = blur;
  return presentation_change(project, std::move(presentation));
}

}  // namespace project_set_motion_blur

}  // namespace qm_core::commands::project
