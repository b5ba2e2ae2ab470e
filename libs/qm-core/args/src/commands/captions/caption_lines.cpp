/*
 * Holds the argument tables for breaking a caption in two and for joining two into one, a pair
 * that undo each other's effect on the line breaks.
 */
#include "qm/core/commands/captions/caption_lines.hpp"

#include "commands/usize_field.hpp"

namespace qm_core::commands::captions::caption_lines {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const CaptionSplit*) {
  using T = CaptionSplit;
  // word counts from 0, but 0 itself is out of range, as the first part would get no words. In a
  // caption of four words, 2 leaves words 0 and 1 in the first part and starts the second with
  // word 2.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The caption."),
      detail::usize_field<&T::word>(
          "word", rec::required,
          "The word the new line starts with (0 = the first word; 1 or more)."),
  };
  static constexpr rec::RecordDesc desc{
      "CaptionSplit", fields,
      "Breaks a caption in two before one of its words (as Enter does in the captions\n"
      "list): the first part keeps the words before it, the second starts on the timeline\n"
      "when that word is said. Both keep the caption's look.",
      "qm_core::commands::captions::caption_lines::CaptionSplit"};
  return desc;
}

const rec::RecordDesc& describe(const CaptionMerge*) {
  using T = CaptionMerge;
  // One id is enough, since the other caption is the one before it. Joining a caption at 4–6 s to
  // one at 1–3 s gives one caption at 1–6 s, so the pause between them is covered too.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required,
                              "The caption to join to the one before it."),
  };
  static constexpr rec::RecordDesc desc{
      "CaptionMerge", fields,
      "Joins a caption to the one before it (as Backspace at the start of a line does in\n"
      "the captions list): one caption from the first's start to this one's end, with both\n"
      "lines' words, each still timed when it's said.",
      "qm_core::commands::captions::caption_lines::CaptionMerge"};
  return desc;
}

}  // namespace qm_core::commands::captions::caption_lines
