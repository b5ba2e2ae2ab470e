/*
 * Describes the command that turns one zoom into two touching blocks, the second with its own
 * framing.
 */
#include "qm/core/commands/zoom/zoom_split.hpp"

namespace qm_core::commands::zoom::zoom_split {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ZoomSplit*) {
  using T = ZoomSplit;
  // The defaults come from the zoom being split, not from fixed numbers. For a zoom over 4–10 s at
  // strength 1.8, giving only `zoom_id` starts the step at 7 s with strength 2.3 and the same
  // target, so the camera just moves closer.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::zoom_id>("zoom_id", rec::required, "The zoom to add a step to."),
      rec::field<&T::at>("at", rec::optional_defaulted,
                         "When the step starts (timeline; default: halfway through the zoom)."),
      rec::field<&T::target_x>("target_x", rec::optional_defaulted,
                               "The step's target, 0–1 of the canvas width (default: the zoom's)."),
      rec::field<&T::target_y>(
          "target_y", rec::optional_defaulted,
          "The step's target, 0–1 of the canvas height (default: the zoom's)."),
      rec::field<&T::strength>("strength", rec::optional_defaulted,
                               "The step's magnification (default: 0.5 more than the zoom's)."),
      rec::field<&T::motion>("motion", rec::optional_defaulted,
                             "How it gets there: `slide` (glide, default) or `cut` (switch)."),
  };
  static constexpr rec::RecordDesc desc{
      "ZoomSplit", fields,
      "Adds a step to a zoom: from `at` the camera moves on to a new framing without\n"
      "zooming out (the zoom becomes two touching blocks).",
      "qm_core::commands::zoom::zoom_split::ZoomSplit"};
  return desc;
}

}  // namespace qm_core::commands::zoom::zoom_split
