/*
 * Describes the record that deletes markers, as a constant table with a single field.
 */
#include "qm/core/commands/marker/marker_delete.hpp"

namespace qm_core::commands::marker::marker_delete {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const MarkerDelete*) {
  using T = MarkerDelete;
  // The field takes a list of ids, so several markers can go in one command; deleting one means a
  // list with one id.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::marker_ids>("marker_ids", rec::required, "Markers to delete."),
  };
  static constexpr rec::RecordDesc desc{"MarkerDelete", fields, "Deletes markers.",
                                        "qm_core::commands::marker::marker_delete::MarkerDelete"};
  return desc;
}

}  // namespace qm_core::commands::marker::marker_delete
