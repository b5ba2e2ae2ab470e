/*
 * Holds the argument tables for cutting ranges out of the speech: CutRange is one range, and
 * SpeechCut takes the ranges plus two switches that set how wide the cuts are and what happens to
 * the space they leave.
 */
#include "qm/core/commands/captions/speech_cleanup.hpp"

namespace qm_core::commands::captions::speech_cleanup {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const CutRange*) {
  using T = CutRange;
  // Both ends are timeline positions in microseconds, not times in the recording as in
  // SpeechRestore, so 1.5 s is written 1500000.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::start>("start", rec::required, "µs."),
      rec::field<&T::end>("end", rec::required, "µs."),
  };
  static constexpr rec::RecordDesc desc{"CutRange", fields, "A timeline range.",
                                        "qm_core::commands::captions::speech_cleanup::CutRange"};
  return desc;
}

const rec::RecordDesc& describe(const SpeechCut*) {
  using T = SpeechCut;
  // The two switches are independent: natural moves the edges of a cut, close_gap decides what
  // follows it. Cutting exactly 2–3.5 s brings a title at 5 s to 3.5 s, while with close_gap false
  // it stays at 5 s. Each skip rule matches its default, false for natural and 1 (true) for
  // close_gap, so changing a default means changing its rule too.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_id>(
          "media_id", rec::optional_defaulted,
          "Media whose speech is cut (default: the first transcribed speech media)."),
      rec::field<&T::cuts>("cuts", rec::required, "Timeline ranges to cut."),
      rec::field<&T::natural>(
          "natural", rec::defaulted,
          "Ranges are words (editing by text): each is widened to the pauses round its words\n"
          "so what's left keeps a natural pause (default false: cut exactly).",
          rec::skip_false),
      rec::field<&T::close_gap>(
          "close_gap", rec::defaulted,
          "Close the gaps (default): everything after moves earlier. False (\"lift\") leaves\n"
          "the gap, so music, B-roll and titles keep their timing.",
          rec::skip_eq(1)),
  };
  static constexpr rec::RecordDesc desc{
      "SpeechCut", fields,
      "Cuts timeline ranges out of the speech and closes the gaps on every track (after a\n"
      "cleanup preview: dead air, bad takes). One undo step.",
      "qm_core::commands::captions::speech_cleanup::SpeechCut"};
  return desc;
}

}  // namespace qm_core::commands::captions::speech_cleanup
