/*
 * Describes the command that moves a layer's pivot while its artwork stays put at one chosen
 * moment.
 */
#include "qm/core/commands/clip/clip_set_pivot.hpp"

namespace qm_core::commands::clip::clip_set_pivot {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipSetPivot*) {
  using T = ClipSetPivot;
  // pivot is in fractions of the box, so 0.5 and 0.5 is its centre whatever its size. time matters
  // when the layer's turn or scale is animated: each moment then needs a different shift, so the
  // artwork can be held still at just one.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "Selected layer."),
      rec::field<&T::pivot>("pivot", rec::required, "Fractions of its box, each 0–1."),
      rec::field<&T::time>(
          "time", rec::optional_defaulted,
          "Timeline µs at which to preserve its artwork placement (default clip start)."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetPivot", fields,
      "Moves a layer's pivot without moving its artwork at `time` (timeline µs).\nExisting "
      "position keys shift with the base position; future rotations use the\nnew anchor. UI "
      "pivot dragging and AI/MCP use this same undoable command.",
      "qm_core::commands::clip::clip_set_pivot::ClipSetPivot"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_pivot
