/*
 * Describes the record that changes an existing marker; only the id is required, and the other
 * fields are changes to make.
 */
#include "qm/core/commands/marker/marker_modify.hpp"

namespace qm_core::commands::marker::marker_modify {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const MarkerModify*) {
  using T = MarkerModify;
  // For color three inputs must be kept apart: left out keeps the colour, null returns to the
  // neutral one, and `#RRGGBB` sets a new one. Merging the first two would make a plain rename
  // lose the colour. Unlike MarkerAdd, this record has no range_end.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::marker_id>("marker_id", rec::required, "Marker to change."),
      rec::field<&T::title>("title", rec::optional_defaulted, "New title."),
      rec::field<&T::time>("time", rec::optional_defaulted, "New time, in microseconds."),
      rec::field<&T::kind>("kind", rec::optional_defaulted, "New kind."),
      rec::field<&T::color>(
          "color", rec::optional_defaulted,
          "New colour as `#RRGGBB`; null puts it back to the neutral marker colour.",
          rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "MarkerModify", fields,
      "Renames, moves, re-types or colours a marker. Omitted fields stay as they are.",
      "qm_core::commands::marker::marker_modify::MarkerModify"};
  return desc;
}

}  // namespace qm_core::commands::marker::marker_modify
