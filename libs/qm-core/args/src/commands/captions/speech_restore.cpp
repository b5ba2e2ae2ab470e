/*
 * Holds the argument table for bringing cut speech back to the timeline, the reverse of SpeechCut
 * but with its range measured in the recording.
 */
#include "qm/core/commands/captions/speech_restore.hpp"

namespace qm_core::commands::captions::speech_restore {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const SpeechRestore*) {
  using T = SpeechRestore;
  // Timeline times must not be passed here, since earlier cuts make the two clocks differ. To
  // bring back 4–6 s of the recording, the piece that ends at 4 s is found first and the words go
  // in straight after it; at normal speed, everything later then moves 2 s on.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_id>(
          "media_id", rec::optional_defaulted,
          "Media whose speech it is (default: the first transcribed speech media)."),
      rec::field<&T::start>("start", rec::required, "Where the range starts in the recording, µs."),
      rec::field<&T::end>("end", rec::required, "Where it ends in the recording, µs."),
  };
  static constexpr rec::RecordDesc desc{
      "SpeechRestore", fields,
      "Editing by text: brings words cut from the speech back (`speech_cut` in reverse).\n"
      "`start`–`end` is a range of the recording itself (µs from the start of the file, as the\n"
      "transcript's words are) that isn't heard on the timeline. It goes back in where it was\n"
      "cut: straight after the piece of the recording that ends at `start` (else before the one\n"
      "that starts at `end`), and everything after that point moves later on every track so it\n"
      "stays in sync. One undo step. Captions of those words aren't remade.",
      "qm_core::commands::captions::speech_restore::SpeechRestore"};
  return desc;
}

}  // namespace qm_core::commands::captions::speech_restore
