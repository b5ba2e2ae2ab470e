/*
 * Describes the command that gives layers their own motion blur or hands them back to the
 * project's setting.
 */
#include "qm/core/commands/clip/clip_set_motion_blur.hpp"

namespace qm_core::commands::clip::clip_set_motion_blur {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipSetMotionBlur*) {
  using T = ClipSetMotionBlur;
  // Three outcomes need telling apart: on, off and following the project. `{on: false}` is a
  // setting that overrides the project, while null drops the override, so the two can't be merged.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Layers to change."),
      // Needed in the array form: a null there follows the project.
      rec::field<&T::motion_blur>("motion_blur", rec::optional,
                                  "Their motion blur, or null to follow the project."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetMotionBlur", fields,
      "A layer's own motion blur, whatever the project says: `{on: false}` keeps it "
      "sharp,\n`{on: true, shutter_deg?}` blurs it (with its own strength). `null` follows "
      "the\nproject's setting again.",
      "qm_core::commands::clip::clip_set_motion_blur::ClipSetMotionBlur"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_motion_blur
