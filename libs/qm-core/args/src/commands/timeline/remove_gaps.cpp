/*
 * Describes the command that closes the gaps on one lane, with options for which other clips
 * travel along and for limiting the work to a selection.
 */
#include "qm/core/commands/timeline/remove_gaps.hpp"

namespace qm_core::commands::timeline::remove_gaps {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const TimelineRemoveGaps*) {
  using T = TimelineRemoveGaps;
  // `follow` has an effect only together with `with_linked`. An empty `clip_ids` means the whole
  // lane, not no clips, so a caller with an empty selection must not send the command expecting
  // nothing to happen.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::track>("track", rec::required, "Track of the lane."),
      rec::field<&T::lane_index>("lane_index", rec::defaulted, "Lane within the track."),
      rec::field<&T::with_linked>(
          "with_linked", rec::defaulted,
          "Clips that belong with a moved one move with it: linked clips, and a\n"
          "recording's own sound (same file, same start). The main-track magnet uses this.\n"
          "One that would land on another clip in its lane stays where it is; the rest\n"
          "still follow."),
      rec::field<&T::follow>(
          "follow", rec::defaulted,
          "Tracks whose clips follow the lane's clips as well (needs `with_linked`): the\n"
          "layers chosen to follow Main while Link is on. A clip on one of them moves with\n"
          "the lane clip it starts over (titles, captions, music…); a recording's camera and\n"
          "sounds move with the clip they were captured with (same start and length)."),
      rec::field<&T::clip_ids>(
          "clip_ids", rec::defaulted,
          "Only these clips (the selection): each after the first moves left to the clip\n"
          "before it on the lane; the rest of the lane stays, so B-roll set against the words\n"
          "keeps its place. Empty: the whole lane, from 0.",
          rec::skip_empty),
  };
  // Clips at 2–5 s and 7–9 s become 0–3 and 3–5 when the whole lane closes. With both named in
  // `clip_ids`, the first stays at 2–5 as the anchor and the second moves to 5–7.
  static constexpr rec::RecordDesc desc{
      "TimelineRemoveGaps", fields,
      "Closes every gap on a lane: clips move left to sit end to end from time 0. With\n"
      "`clip_ids`, only the gaps between those clips close: the first of them and every other\n"
      "clip on the lane stay where they are.",
      "qm_core::commands::timeline::remove_gaps::TimelineRemoveGaps"};
  return desc;
}

}  // namespace qm_core::commands::timeline::remove_gaps
