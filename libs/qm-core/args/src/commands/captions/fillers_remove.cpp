/*
 * Holds the argument table for cutting filler words out of the speech and closing the gaps they
 * leave.
 */
#include "qm/core/commands/captions/fillers_remove.hpp"

namespace qm_core::commands::captions::fillers_remove {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const FillersRemove*) {
  using T = FillersRemove;
  // Without media_id this works on every transcribed speech media, where SpeechCut takes just the
  // first. words adds to the built-in and brand lists and can't shorten them, so an empty list
  // still removes the usual fillers.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_id>(
          "media_id", rec::optional_defaulted,
          "Media whose transcript to use (default: every transcribed speech media)."),
      rec::field<&T::words>(
          "words", rec::defaulted,
          "More words to treat as fillers (the person's own, as they name them), besides\n"
          "the built-in list and the project brand's own."),
  };
  static constexpr rec::RecordDesc desc{
      "FillersRemove", fields,
      "Cuts the filler words (\"um\", \"uh\", \"the the\", a lone \"ano\") out of the speech and "
      "closes the gaps:\n"
      "the speech clips are split around each filler, and everything after a cut moves\n"
      "earlier on every track so it stays in sync.",
      "qm_core::commands::captions::fillers_remove::FillersRemove"};
  return desc;
}

}  // namespace qm_core::commands::captions::fillers_remove
