/*
 * Holds the argument table for moving a stretch of the timeline elsewhere, which amounts to
 * swapping it with whatever lies between it and its target.
 */
#include "qm/core/commands/captions/speech_move.hpp"

namespace qm_core::commands::captions::speech_move {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const SpeechMove*) {
  using T = SpeechMove;
  // to is a position on the timeline as it is before the move, and it must lie outside the
  // stretch. With start 2 s, end 5 s and to 8 s, what was at 5–8 s shifts 3 s earlier to 2–5 s,
  // and the stretch lands at 5–8 s, so the total length is unchanged.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_id>(
          "media_id", rec::optional_defaulted,
          "Media whose speech it is (default: the first transcribed speech media)."),
      rec::field<&T::start>("start", rec::required,
                            "Where the stretch starts on the timeline, µs."),
      rec::field<&T::end>("end", rec::required, "Where it ends, µs."),
      rec::field<&T::to>("to", rec::required, "Where it goes, µs: before `start`, or after `end`."),
  };
  static constexpr rec::RecordDesc desc{
      "SpeechMove", fields,
      "Editing by text: moves words. The stretch of the timeline `start`–`end` (the picked\n"
      "words with half the pauses round them) goes to `to`, with everything in it on every\n"
      "track: the recordings (screen, webcam, their sound) are split at the edges and their\n"
      "pieces move; captions are split by their words; titles, shapes, B-roll and zooms wholly\n"
      "inside move with it, and music or anything else across an edge stays whole. What's "
      "between the stretch and `to` shifts by the stretch's\n"
      "length the other way, so nothing changes length and the main track stays gap-free.\n"
      "One undo step.",
      "qm_core::commands::captions::speech_move::SpeechMove"};
  return desc;
}

}  // namespace qm_core::commands::captions::speech_move
