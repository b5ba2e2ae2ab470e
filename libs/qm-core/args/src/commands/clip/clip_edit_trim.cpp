/*
 * Describes four edits to a clip's timing: setting its length, slipping its source, rolling a cut
 * and sliding it between neighbours. They differ in what stays fixed, and they mix absolute times
 * (`to`) with signed offsets (`by`). Times are in microseconds, on the timeline or in the source
 * file depending on the field.
 */
#include "qm/core/commands/clip/clip_edit_trim.hpp"

namespace qm_core::commands::clip::clip_edit_trim {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipSetDuration*) {
  using T = ClipSetDuration;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to change."),
      rec::field<&T::duration>("duration", rec::required, "Their new length, in microseconds."),
  };
  // The length asked for isn't guaranteed: a video set to 8 s with only 5 s of file left, or with
  // a neighbour 5 s after its start, stops at 5 s.
  static constexpr rec::RecordDesc desc{
      "ClipSetDuration", fields,
      "Sets clips' length: each keeps its start and its end moves (a batch from the\n"
      "timeline's Duration… item). A video or sound can't read past the end of its file\n"
      "and a clip doesn't grow over the next one on its row: each stops there instead.",
      "qm_core::commands::clip::clip_edit_trim::ClipSetDuration"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSlip*) {
  using T = ClipSlip;
  // `by` and `source_in` express the same move, one relative and one absolute: for a clip starting
  // 4 s into its file, `by` 1000000 matches `source_in` 5000000. Both are marked optional, so the
  // table itself doesn't demand either.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "A video or audio clip."),
      rec::field<&T::by>(
          "by", rec::optional_defaulted,
          "How far to move what's shown through the file, in source µs (positive = later)."),
      rec::field<&T::source_in>("source_in", rec::optional_defaulted,
                                "Or where in the file the clip should start, in source µs."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSlip", fields,
      "Shows another part of a clip's source in the same place on the timeline.",
      "qm_core::commands::clip::clip_edit_trim::ClipSlip"};
  return desc;
}

const rec::RecordDesc& describe(const EditRoll*) {
  using T = EditRoll;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The clip before the cut."),
      rec::field<&T::to>("to", rec::required, "New timeline time of the cut, in µs."),
  };
  // Rolling the cut from 4 s to 5 s makes the first clip 1 s longer and the second 1 s shorter.
  static constexpr rec::RecordDesc desc{
      "EditRoll", fields,
      "Moves the cut between a clip and the clip right after it on the same lane.",
      "qm_core::commands::clip::clip_edit_trim::EditRoll"};
  return desc;
}

const rec::RecordDesc& describe(const EditSlide*) {
  using T = EditSlide;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The clip to move."),
      rec::field<&T::by>("by", rec::required, "How far to move it, in µs (positive = later)."),
  };
  // In a slide the neighbours take up the change: moving by +1 s lengthens the clip before and
  // shortens the one after by 1 s, so the total holds.
  static constexpr rec::RecordDesc desc{
      "EditSlide", fields,
      "Moves a clip along its lane between its neighbours, keeping the sequence's length.",
      "qm_core::commands::clip::clip_edit_trim::EditSlide"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_edit_trim
