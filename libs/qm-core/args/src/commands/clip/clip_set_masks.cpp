/*
 * Describes the command that replaces a layer's whole mask list, with the shape of each mask
 * spelled out in the record's text.
 */
#include "qm/core/commands/clip/clip_set_masks.hpp"

namespace qm_core::commands::clip::clip_set_masks {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipSetMasks*) {
  using T = ClipSetMasks;
  // The list replaces the old one, so to change one mask the caller sends all of them. An empty
  // list is a removal, and with masks required that has to be spelled out.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The video, picture or shape layer."),
      rec::field<&T::masks>("masks", rec::required, "Its masks, top to bottom."),
  };
  // List order changes the result: a subtract after an add cuts into it, while one placed before
  // leaves the later add whole.
  static constexpr rec::RecordDesc desc{
      "ClipSetMasks", fields,
      "A video, picture or shape layer's masks (rotoscoping): the whole list each time (an "
      "empty list removes\nthem). Each is a closed outline of points in the layer's own space "
      "(x, y 0–1 across\nand down its picture; `in_*`/`out_*` curve handles as offsets, 0 = "
      "corner), with\n`mode` add / subtract / intersect (in list order), `feather` and `expand` "
      "in px at\n1080p, `opacity` 0–1, `invert`, `hidden`. To follow something that moves, give "
      "`keys`:\n`{time (µs from the layer's start), points}` with the same number of points "
      "each.",
      "qm_core::commands::clip::clip_set_masks::ClipSetMasks"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_masks
