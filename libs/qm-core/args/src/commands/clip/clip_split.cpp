/*
 * Describes the command that cuts one clip in two, as a static record that is built at compile
 * time and returned by reference.
 */
#include "qm/core/commands/clip/clip_split.hpp"

namespace qm_core::commands::clip::clip_split {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipSplit*) {
  using T = ClipSplit;
  // Only `clip_id` is marked required. `at` and `fraction` are two ways to give the same point,
  // and the table states that choice in words only, not in its flags. For a clip that starts at 10
  // s and lasts 8 s, a fraction of 0.25 is the same cut as `at` 12 000 000. Leaving out `partners`
  // means all linked clips, so it is no way to ask for none.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "Clip to split."),
      rec::field<&T::at>(
          "at", rec::defaulted,
          "Where to split, in timeline microseconds (inside the clip). Not needed with\n"
          "`fraction`."),
      rec::field<&T::fraction>(
          "fraction", rec::optional_defaulted,
          "Instead of `at`: how far into the clip to split, 0–1 (0.5 cuts it in half).",
          rec::skip_none),
      rec::field<&T::linked>(
          "linked", rec::defaulted,
          "Also split the clips linked with it (the editor's Link on): the pieces before the\n"
          "split stay linked, and the pieces after it form a link of their own. Off, the "
          "second\nhalf leaves the link."),
      rec::field<&T::partners>(
          "partners", rec::optional_defaulted,
          "With `linked`, only these of its linked clips are cut along (the editor passes the\n"
          "ones on the layers ticked in Link › Layers that follow Main); the others stay "
          "whole\nand where they are. Omitted: all of them.",
          rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"ClipSplit", fields,
                                        "Splits a clip in two at a timeline time.",
                                        "qm_core::commands::clip::clip_split::ClipSplit"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_split
