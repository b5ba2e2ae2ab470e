/*
 * Describes the command that sets which parts of video clips are blurred and how.
 */
#include "qm/core/commands/clip/clip_set_privacy.hpp"

namespace qm_core::commands::clip::clip_set_privacy {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipSetPrivacy*) {
  using T = ClipSetPrivacy;
  // Absent and empty differ for finds: absent keeps the list, `[]` clears it, so a call can change
  // style alone. Boxes are fractions of the upright source picture and times are source µs, so
  // moving or speeding up the clip leaves them valid. A box with x 0.25 and w 0.5 covers the
  // middle half of the width.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to change (videos)."),
      rec::field<&T::finds>(
          "finds", rec::optional_defaulted,
          "What's blurred: each `{id?, kind, label?, on?, keys: [{t, x, y, w, h}]}`, `t`\n"
          "source µs, the box 0–1 of the upright source picture (x, y its top left). "
          "Absent:\nthe list stays."),
      rec::field<&T::style>("style", rec::optional_defaulted,
                            "How they're hidden. Absent: as before (a blur of 28)."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetPrivacy", fields,
      "Sets what's blurred on video clips: `finds` replaces the list (`[]` clears it; a "
      "find\nwith `on: false` stays listed but isn't blurred), `style` how they're hidden "
      "(a\nPrivacy blur's amount and pixelate). The finds are drawn into the clip's picture, "
      "so\nthey follow its zooms, crops, moves and speed. One undo step.",
      "qm_core::commands::clip::clip_set_privacy::ClipSetPrivacy"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_privacy
