/*
 * Describes the command that shifts layers by a shared amount, as one static record returned by
 * reference.
 */
#include "qm/core/commands/clip/clips_nudge.hpp"

namespace qm_core::commands::clip::clips_nudge {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipsNudge*) {
  using T = ClipsNudge;
  // The two fractions are of different lengths: on a 1920 × 1080 canvas, 0.1 for both moves a
  // layer 192 px across but 108 px down.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "The layers."),
      rec::field<&T::dx>("dx", rec::defaulted, "Across, as a fraction of the canvas width."),
      rec::field<&T::dy>("dy", rec::defaulted, "Down, as a fraction of the canvas height."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipsNudge", fields,
      "Moves layers by the same amount, their moves over time with them, so a card keeps "
      "its\nshape and its entrance. On a live layout this counts as a move by hand and stays.",
      "qm_core::commands::clip::clips_nudge::ClipsNudge"};
  return desc;
}

}  // namespace qm_core::commands::clip::clips_nudge
