/*
 * Describes the record for a lane's mixer strip, where one call may change several settings at
 * once. Apart from the track, no field is required, and by the description whatever is left out
 * stays as it was.
 */
#include "qm/core/commands/lane/lane_set_mix.hpp"

namespace qm_core::commands::lane::lane_set_mix {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const LaneSetMix*) {
  using T = LaneSetMix;
  // Because leaving out voice means "keep it", removing the voice sound needs a field of its own,
  // clear_voice. The ranges are text only: this table passes no limits, and the "−" in "−1" is a
  // typographic sign, not a hyphen.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::track>("track", rec::required, "Track of the lane."),
      rec::field<&T::lane_index>("lane_index", rec::defaulted, "Lane within the track."),
      rec::field<&T::volume>("volume", rec::optional_defaulted, "Level, 0–2 (1 = unchanged)."),
      rec::field<&T::balance>("balance", rec::optional_defaulted,
                              "Balance, −1 (left) to 1 (right)."),
      rec::field<&T::voice>("voice", rec::optional_defaulted, "The lane's voice sound."),
      rec::field<&T::clear_voice>("clear_voice", rec::defaulted,
                                  "Take the lane's voice sound off."),
      rec::field<&T::room_tone>(
          "room_tone", rec::optional_defaulted,
          "Fill short gaps between its clips with the recording's room tone."),
  };
  static constexpr rec::RecordDesc desc{
      "LaneSetMix", fields,
      "A lane's strip in the mixer: its own level and balance on top of its clips', a voice\n"
      "sound for every clip on it (a clip's own comes first), and room tone that fills the\n"
      "short gaps between its clips so cuts don't drop to silence. What is left out stays.",
      "qm_core::commands::lane::lane_set_mix::LaneSetMix"};
  return desc;
}

}  // namespace qm_core::commands::lane::lane_set_mix
