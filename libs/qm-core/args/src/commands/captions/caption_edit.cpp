/*
 * Holds the argument tables for editing one caption and for fitting captions to the speech. Both
 * lookups ignore their argument and return static data.
 */
#include "qm/core/commands/captions/caption_edit.hpp"

namespace qm_core::commands::captions::caption_edit {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const CaptionEdit*) {
  using T = CaptionEdit;
  // A missing key means unchanged, so text, start and duration are optional and have no
  // stand-alone default to show. With just a duration of 3 s given, the words and the start stay
  // as they are.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The caption."),
      rec::field<&T::text>("text", rec::optional_defaulted, "Its new words (default: unchanged)."),
      rec::field<&T::start>("start", rec::optional_defaulted,
                            "When it starts (default: unchanged)."),
      rec::field<&T::duration>("duration", rec::optional_defaulted,
                               "How long it shows (default: unchanged)."),
  };
  static constexpr rec::RecordDesc desc{
      "CaptionEdit", fields,
      "Edits one caption already on the timeline: its words and/or when it shows, keeping\n"
      "its style, place and size. The words are timed to the speech again (from the\n"
      "transcript) when they match what's said; otherwise they keep their timing, or spread\n"
      "evenly. To restyle captions use captions_restyle; to fit them to the speech,\n"
      "captions_retime.",
      "qm_core::commands::captions::caption_edit::CaptionEdit"};
  return desc;
}

const rec::RecordDesc& describe(const CaptionsRetime*) {
  using T = CaptionsRetime;
  // Leaving the list out widens the command to all captions, so a caller who means one caption
  // must name it. A listed caption is still left as it is when its words don't match the speech.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::defaulted, "Which captions (default: all)."),
  };
  static constexpr rec::RecordDesc desc{
      "CaptionsRetime", fields,
      "Fits captions to the speech: each starts when its first word is said and ends when\n"
      "its last word is, with every word timed from the transcript. A caption whose words\n"
      "don't match what's said around it is left as it is. Without `clip_ids`, every caption.",
      "qm_core::commands::captions::caption_edit::CaptionsRetime"};
  return desc;
}

}  // namespace qm_core::commands::captions::caption_edit
