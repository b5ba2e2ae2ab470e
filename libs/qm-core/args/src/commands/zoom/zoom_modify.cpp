/*
 * Describes the command that changes parts of an existing zoom block, where `zoom_id` is the one
 * field that must be given.
 */
#include "qm/core/commands/zoom/zoom_modify.hpp"

namespace qm_core::commands::zoom::zoom_modify {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ZoomModify*) {
  using T = ZoomModify;
  // Leaving a field out already means no change, so `entry` and `exit` need a value of their own
  // for going back to the motion's default, and 0 is it. `exit_easing` gives the curve out its own
  // shape, and `link_exit` is the way back to following the curve in. Changing `motion` also
  // changes the blur unless `blur` is given in the same command.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::zoom_id>("zoom_id", rec::required, "Zoom to change."),
      rec::field<&T::range>("range", rec::optional_defaulted, "New range."),
      rec::field<&T::strength>("strength", rec::optional_defaulted, "New strength, 1.0–4.0."),
      rec::field<&T::target_x>("target_x", rec::optional_defaulted, "New target x, 0–1."),
      rec::field<&T::target_y>("target_y", rec::optional_defaulted, "New target y, 0–1."),
      rec::field<&T::follow_cursor>("follow_cursor", rec::optional_defaulted, "Follow the cursor."),
      rec::field<&T::motion>("motion", rec::optional_defaulted, "Motion style."),
      rec::field<&T::entry>("entry", rec::optional_defaulted,
                            "Seconds to zoom in; 0 goes back to the motion's default."),
      rec::field<&T::exit>("exit", rec::optional_defaulted,
                           "Seconds to zoom out; 0 goes back to the motion's default."),
      rec::field<&T::entry_easing>("entry_easing", rec::optional_defaulted, "Curve in."),
      rec::field<&T::exit_easing>(
          "exit_easing", rec::optional_defaulted,
          "Curve out (set `link_exit` to make it follow the curve in again)."),
      rec::field<&T::link_exit>("link_exit", rec::defaulted, "The curve out follows the curve in."),
      rec::field<&T::blur>(
          "blur", rec::optional_defaulted,
          "Motion blur while the zoom moves. A new motion brings its own unless this is set."),
  };
  static constexpr rec::RecordDesc desc{"ZoomModify", fields,
                                        "Changes a zoom block. Omitted fields stay as they are.",
                                        "qm_core::commands::zoom::zoom_modify::ZoomModify"};
  return desc;
}

}  // namespace qm_core::commands::zoom::zoom_modify
