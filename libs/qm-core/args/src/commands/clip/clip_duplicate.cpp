/*
 * Describes the copy command, which serves duplicating, pasting at a time and pasting cut clips
 * through one set of arguments, with `at` choosing between two placement schemes.
 */
#include "qm/core/commands/clip/clip_duplicate.hpp"

namespace qm_core::commands::clip::clip_duplicate {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipDuplicate*) {
  using T = ClipDuplicate;
  // `at` is the start of the earliest copy and the others keep their offsets: originals at 1 s and
  // 3 s pasted at 10 s land at 10 s and 12 s. Leaving it out picks the other placement, so a
  // missing `at` must stay distinct from time 0.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to copy."),
      rec::field<&T::at>(
          "at", rec::optional_defaulted,
          "Where the earliest copy starts (microseconds); omit to place after the originals."),
      rec::field<&T::cut>(
          "cut", rec::defaulted,
          "Cut clips (no longer on the timeline), pasted from these copies of them."),
      rec::field<&T::leave_groups>(
          "leave_groups", rec::defaulted,
          "Copies of some of a group's layers leave the group: one becomes its own layer on a new\n"
          "row, several a new group. Otherwise they stay in it, beside the originals (pasting\n"
          "while inside that group). All of a group's layers always make a new group."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipDuplicate", fields,
      "Copies clips. With `at`, the copies start there (paste at the playhead), keeping their\n"
      "spacing: on their own rows when those are free there, else on the rows just above\n"
      "(the copies move as one block, stacked as they were). Otherwise each copy goes right\n"
      "after its original, on the first free lane.",
      "qm_core::commands::clip::clip_duplicate::ClipDuplicate"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_duplicate
