/*
 * Describes ProjectSetMotionBlur, a partial update: the switch, the shutter angle and frame
 * blending are each optional, and those not given keep their value. It takes no clip id, since the
 * setting covers the whole project and layers turn it off for themselves.
 */
#include "qm/core/commands/project/project_set_motion_blur.hpp"

namespace qm_core::commands::project::project_set_motion_blur {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ProjectSetMotionBlur*) {
  using T = ProjectSetMotionBlur;
  // Strength is the angle as a share of a full turn: 90 gives 25%, 180 gives 50% and 360 gives
  // 100%. Because the switch is separate from shutter_deg, blur can be turned off and on again
  // without sending the angle.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::on>("on", rec::optional_defaulted, "On or off.", rec::skip_none),
      rec::field<&T::shutter_deg>(
          "shutter_deg", rec::optional_defaulted,
          "Shutter angle 0–360° (Strength: 180 = 50%, longer streaks above).", rec::skip_none),
      rec::field<&T::frame_blend>("frame_blend", rec::optional_defaulted,
                                  "Average the frames of sped-up video inside each frame.",
                                  rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectSetMotionBlur", fields,
      "The project's motion blur: streaks along real movement, as a camera's shutter makes,\n"
      "on every moving layer and sped-up video that doesn't turn it off. Only the parts given\n"
      "change. New projects start with it on at 180° (a film camera's look).",
      "qm_core::commands::project::project_set_motion_blur::ProjectSetMotionBlur"};
  return desc;
}

}  // namespace qm_core::commands::project::project_set_motion_blur
