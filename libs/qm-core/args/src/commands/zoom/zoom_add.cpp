/*
 * Describes the command that adds a zoom block, and the step record that its `steps` list is made
 * of. A plain zoom holds one framing for its range; steps move the camera to further framings
 * without zooming out between them.
 */
#include "qm/core/commands/zoom/zoom_add.hpp"

namespace qm_core::commands::zoom::zoom_add {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ZoomStep*) {
  using T = ZoomStep;
  // Unlike in `ZoomAdd`, the target is required, since a step exists to give a new framing.
  // Strength carries over instead: after a step at 2.5, a step without one also uses 2.5.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::at>("at", rec::required,
                         "When the camera moves on (timeline, inside the zoom's range)."),
      rec::field<&T::target_x>("target_x", rec::required, "Target, 0–1 of the canvas width."),
      rec::field<&T::target_y>("target_y", rec::required, "Target, 0–1 of the canvas height."),
      rec::field<&T::strength>("strength", rec::optional_defaulted,
                               "Magnification 1.0–4.0 (default: the step before's)."),
      rec::field<&T::motion>("motion", rec::optional_defaulted,
                             "How it gets there: `slide` (glide, default) or `cut` (switch)."),
  };
  static constexpr rec::RecordDesc desc{"ZoomStep", fields, "One step of a stepped zoom.",
                                        "qm_core::commands::zoom::zoom_add::ZoomStep"};
  return desc;
}

const rec::RecordDesc& describe(const ZoomAdd*) {
  using T = ZoomAdd;
  // Targets are fractions of the canvas, so 0.25 on a canvas 1920 wide is 480. `entry` and `exit`
  // default to values that depend on the motion, so an omitted one must stay distinct from a given
  // number. Steps at 4 s and 7 s in a zoom over 0–10 s give touching blocks of 0–4, 4–7 and 7–10.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::range>("range", rec::required, "When the zoom is active."),
      rec::field<&T::target_x>("target_x", rec::defaulted,
                               "Target, 0–1 of the canvas width (default centre)."),
      rec::field<&T::target_y>("target_y", rec::defaulted,
                               "Target, 0–1 of the canvas height (default centre)."),
      rec::field<&T::strength>("strength", rec::defaulted, "Magnification 1.0–4.0 (default 1.8)."),
      rec::field<&T::follow_cursor>("follow_cursor", rec::defaulted, "Follow the cursor."),
      rec::field<&T::motion>("motion", rec::defaulted, "Camera motion style."),
      rec::field<&T::entry>(
          "entry", rec::optional_defaulted,
          "Seconds to zoom in (default: the motion's; 0.05 is a cut, like a punch-in)."),
      rec::field<&T::exit>("exit", rec::optional_defaulted,
                           "Seconds to zoom back out (default: the motion's)."),
      rec::field<&T::steps>(
          "steps", rec::defaulted,
          "Steps: at each `at` the camera moves on to a new framing without zooming out\n"
          "(glide with motion `slide`, the default, or switch with `cut`), as touching blocks.",
          rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{"ZoomAdd", fields, "Adds a zoom block.",
                                        "qm_core::commands::zoom::zoom_add::ZoomAdd"};
  return desc;
}

}  // namespace qm_core::commands::zoom::zoom_add
