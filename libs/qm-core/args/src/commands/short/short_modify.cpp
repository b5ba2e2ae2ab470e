/*
 * Describes the command that edits the settings of an existing short. The short is found by
 * `short_id`, and the other fields are each a separate optional change, so a caller sends only
 * what should differ.
 */
#include "qm/core/commands/short/short_modify.hpp"

namespace qm_core::commands::shorts::short_modify {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ShortModify*) {
  using T = ShortModify;
  // Leaving a field out and sending an empty value are different requests. Without `headline` the
  // present words stay; with empty words they are removed. Any new field should keep to this,
  // staying optional so that existing callers do not change something by omission. `included` has
  // no counterpart in `ShortAdd`, so the export tick is set through this command, not at creation.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::short_id>("short_id", rec::required, "Short to change."),
      rec::field<&T::title>("title", rec::optional_defaulted, "New title."),
      rec::field<&T::aspect>("aspect", rec::optional_defaulted,
                             "New shape: \"9:16\", \"1:1\", \"4:5\" or \"16:9\"."),
      rec::field<&T::framing>("framing", rec::optional_defaulted, "How the layout fits the shape."),
      rec::field<&T::included>("included", rec::optional_defaulted,
                               "Whether it is ticked for the next export."),
      rec::field<&T::captions>("captions", rec::optional_defaulted,
                               "Its captions: as the project's, off, or another style."),
      rec::field<&T::headline>("headline", rec::optional_defaulted,
                               "Words on the video at its start; empty words take them off."),
  };
  // There is no `pieces` field, so this command cannot reorder or trim what the short plays.
  static constexpr rec::RecordDesc desc{
      "ShortModify", fields,
      "Changes a short's title, shape, framing or whether it is ticked for export. Fields\n"
      "left out stay as they are. Its pieces have their own commands.",
      "qm_core::commands::short::short_modify::ShortModify"};
  return desc;
}

}  // namespace qm_core::commands::shorts::short_modify
