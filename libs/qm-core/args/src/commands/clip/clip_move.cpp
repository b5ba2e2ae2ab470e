/*
 * Describes the command that shifts clips in time and can also change their lane or track. The
 * shift is given either as a distance, `delta`, or as a new start for the earliest clip, `to`.
 */
#include "qm/core/commands/clip/clip_move.hpp"

namespace qm_core::commands::clip::clip_move {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipMove*) {
  using T = ClipMove;
  // For clips that start at 2000000 and 5000000, a `to` of 3000000 gives 3000000 and 6000000, the
  // same as a `delta` of 1000000. The later clip does not land on `to`; it stays 3000000 behind
  // the first.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to move together."),
      rec::field<&T::delta>(
          "delta", rec::defaulted,
          "How far to move, in microseconds (negative = earlier). Not needed with `to`."),
      rec::field<&T::to>("to", rec::optional_defaulted,
                         "Instead of `delta`: where the earliest of the clips starts, in timeline\n"
                         "microseconds; the others keep their distance from it.",
                         rec::skip_none),
      rec::field<&T::lane_index>("lane_index", rec::optional_defaulted,
                                 "Destination lane, if changing lanes."),
      rec::field<&T::track>(
          "track", rec::optional_defaulted,
          "Destination track, if changing tracks (the lane defaults to a free one)."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipMove", fields,
      "Moves clips in time, and optionally to another lane or to another track that takes\n"
      "them (a recording onto B-roll or the camera; audio between audio tracks).",
      "qm_core::commands::clip::clip_move::ClipMove"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_move
