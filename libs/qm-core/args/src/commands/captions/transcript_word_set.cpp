/*
 * Holds the argument table for correcting the text of one transcript word, found either by its
 * place or by when it is heard.
 */
#include "qm/core/commands/captions/transcript_word_set.hpp"

#include "commands/usize_field.hpp"

namespace qm_core::commands::captions::transcript_word_set {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const TranscriptWordSet*) {
  using T = TranscriptWordSet;
  // index and at are both optional because either can pick the word; the either-or rule is told in
  // the help, not by the flags. index counts from 0, so in "so we go" index 2 is "go". at is a
  // timeline time, so it depends on the cuts made so far, while index does not.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_id>(
          "media_id", rec::optional_defaulted,
          "Media whose transcript (default: the first transcribed speech media)."),
      detail::usize_field<&T::index>("index", rec::optional_defaulted,
                                     "The word's place in the transcript (from 0). Or give `at`."),
      rec::field<&T::at>("at", rec::optional_defaulted,
                         "Or: the word heard starting at this timeline time (µs)."),
      rec::field<&T::text>("text", rec::required, "What the word should say."),
  };
  static constexpr rec::RecordDesc desc{
      "TranscriptWordSet", fields,
      "Fixes one word of a transcript (a mishearing) without cutting anything: the\n"
      "transcript and any caption showing that word change together.",
      "qm_core::commands::captions::transcript_word_set::TranscriptWordSet"};
  return desc;
}

}  // namespace qm_core::commands::captions::transcript_word_set
