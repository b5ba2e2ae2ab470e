/*
 * Describes the command that turns text into a mask over the layers beneath it, on or off for a
 * list of text clips.
 */
#include "qm/core/commands/clip/clip_set_mask.hpp"

namespace qm_core::commands::clip::clip_set_mask {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipSetMask*) {
  using T = ClipSetMask;
  // Both fields are required, so the call names the state it wants instead of flipping the present
  // one.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Text clips to change."),
      rec::field<&T::mask>("mask", rec::required, "On or off."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetMask", fields,
      "Text as a mask on or off: with it on, the layers under the text show only "
      "through\nits letters (the canvas background around them). Text layers only.",
      "qm_core::commands::clip::clip_set_mask::ClipSetMask"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_mask
