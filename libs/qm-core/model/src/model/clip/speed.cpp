/*
 * Describes speed curves: the ready shapes, the single points and the curve that holds them. The
 * points carry the curve itself, and the preset is only a label that says where they came from.
 * The functions return constant tables and check no values.
 */
#include "qm/core/model/clip/speed.hpp"

namespace qm_core::model::speed_curve {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const SpeedPreset*) {
  static constexpr rec::EnumValue values[] = {
      {"montage", "Fast, slow, fast, slow: a montage rhythm."},
      {"hero", "Fast, then a slow-motion moment in the middle, then fast again."},
      {"bullet", "A long slow-motion stretch in the middle (bullet time)."},
      {"jump_cut", "A quick burst of speed in the middle."},
      {"flash_in", "Starts very fast and settles to normal."},
      {"flash_out", "Normal, then speeds away at the end."},
      {"custom", "Points set by hand."},
  };
  static constexpr auto desc = rec::enum_desc<SpeedPreset>(
      "SpeedPreset", values, "Ready speed curves.", "qm_core::model::speed_curve::SpeedPreset");
  return desc;
}

const rec::RecordDesc& describe(const SpeedPoint*) {
  // Positions are shares of timeline length, so 0.25 on a 10 s clip is 2.5 s in. Speed multiplies
  // the clip's own: 0.5 on a clip at 2 plays at normal speed. Slope is measured per whole clip, so
  // going evenly from 1 to 2 within a quarter of it is a slope of 4, not 1.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&SpeedPoint::at>(
          "at", rec::required,
          "Where, as a share of the clip's length on the timeline (0 = start, 1 = end)."),
      rec::field<&SpeedPoint::speed>("speed", rec::required,
                                     "Speed there, times the clip's speed (1 = the clip's speed)."),
      rec::field<&SpeedPoint::slope>(
          "slope", rec::optional_defaulted,
          "How fast the speed changes there (per whole clip). Filled in when the curve is\nset; "
          "left out, it's worked out so the curve stays smooth and never overshoots.",
          rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"SpeedPoint", fields, "One point of a speed curve.",
                                        "qm_core::model::speed_curve::SpeedPoint"};
  return desc;
}

const rec::RecordDesc& describe(const SpeedCurve*) {
  // Strictly increasing positions rule out two points at the same place, where the change of speed
  // would have no width to be divided by.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&SpeedCurve::points>("points", rec::required,
                                      "Two or more points, `at` from 0 to 1, strictly increasing."),
      rec::field<&SpeedCurve::preset>(
          "preset", rec::optional_defaulted,
          "The ready shape it was made from (a label; editing points makes it Custom).",
          rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"SpeedCurve", fields, "A speed curve over a clip.",
                                        "qm_core::model::speed_curve::SpeedCurve"};
  return desc;
}

}  // namespace qm_core::model::speed_curve
