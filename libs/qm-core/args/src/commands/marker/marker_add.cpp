/*
 * Describes the record that adds a chapter, note or to-do marker, either at one time or over a
 * range.
 */
#include "qm/core/commands/marker/marker_add.hpp"

namespace qm_core::commands::marker::marker_add {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const MarkerAdd*) {
  using T = MarkerAdd;
  // Times are in microseconds, so 2.5 s is 2500000. Without range_end the marker is a single
  // point. color is the one field here that also passes skip_none; without a colour the marker
  // gets the neutral one, so no colour is a normal case, not an error.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::kind>("kind", rec::required, "Chapter, note or to-do."),
      rec::field<&T::time>("time", rec::required, "Where to put it, in microseconds."),
      rec::field<&T::title>("title", rec::required, "Text on the marker."),
      rec::field<&T::range_end>("range_end", rec::optional_defaulted,
                                "End of the marked range, if it covers one."),
      rec::field<&T::color>("color", rec::optional_defaulted,
                            "Its colour as `#RRGGBB`; left out, it is the neutral marker colour.",
                            rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"MarkerAdd", fields,
                                        "Adds a marker at a time: a point to come back to.",
                                        "qm_core::commands::marker::marker_add::MarkerAdd"};
  return desc;
}

}  // namespace qm_core::commands::marker::marker_add
