/*
 * Holds the argument table for storing or clearing the transcript of a media file.
 */
#include "qm/core/commands/captions/transcript_set.hpp"

namespace qm_core::commands::captions::transcript_set {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const TranscriptSet*) {
  using T = TranscriptSet;
  // null is a real instruction here, not a missing value: it removes the stored transcript.
  // media_id is required, so there is no falling back to the first speech media when something
  // would be overwritten.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_id>("media_id", rec::required, "Media the transcript is for."),
      rec::field<&T::transcript>("transcript", rec::optional, "The transcript; `null` removes it."),
  };
  static constexpr rec::RecordDesc desc{
      "TranscriptSet", fields,
      "Stores (or clears) a media file's transcript. Fillers are marked from the word list\n"
      "when the transcript doesn't say.",
      "qm_core::commands::captions::transcript_set::TranscriptSet"};
  return desc;
}

}  // namespace qm_core::commands::captions::transcript_set
