/*
 * Describes the command that sets or removes a clip's speed curve, with the curve itself as a
 * record of its own. The curve comes from a preset name or from points, and points win when both
 * are present; a null curve means one speed.
 */
#include "qm/core/commands/clip/clip_set_speed_curve.hpp"

namespace qm_core::commands::clip::clip_set_speed_curve {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const SpeedCurveInput*) {
  using T = SpeedCurveInput;
  // The first and last points are pinned to 0 and 1, so a curve covers the whole clip and leaves
  // no stretch without a speed.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::preset>("preset", rec::optional_defaulted,
                             "montage | hero | bullet | jump_cut | flash_in | flash_out.",
                             rec::skip_none),
      rec::field<&T::points>(
          "points", rec::optional_defaulted,
          "2–16 points, `at` 0–1 across the clip (first 0, last 1, increasing), `speed`\ntimes "
          "the clip's speed; `slope` optional (worked out to stay smooth).",
          rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "SpeedCurveInput", fields,
      "A speed curve to set: a ready shape, or points (which win when both are given).",
      "qm_core::commands::clip::clip_set_speed_curve::SpeedCurveInput"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetSpeedCurve*) {
  using T = ClipSetSpeedCurve;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The clip."),
      // Needed in the array form: a null there goes back to one speed.
      rec::field<&T::curve>("curve", rec::optional,
                            "The curve, or null for one speed all the way."),
  };
  // Point speeds multiply the clip's: at clip speed 2, a point of 3 plays at 6, and 8 reaches the
  // limit of 16. The footage stays the same, so a curve that is slower overall makes the clip
  // longer, and that is when it can be refused for overlapping a neighbour.
  static constexpr rec::RecordDesc desc{
      "ClipSetSpeedCurve", fields,
      "Gives a video or sound clip a speed curve: its speed changes smoothly across it\n(slow, "
      "fast, slow), from a ready shape or points. The clip plays the same footage, so\nits "
      "length on the timeline follows (refused if that would overlap a neighbour); "
      "its\nlinked sound gets the same curve. `curve: null` goes back to one speed. "
      "Effective\nspeeds (the clip's speed times each point) stay within 0.1–16.",
      "qm_core::commands::clip::clip_set_speed_curve::ClipSetSpeedCurve"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_speed_curve
