/*
 * Describes the command that deletes zoom blocks, taking a list so that several can go in one
 * command.
 */
#include "qm/core/commands/zoom/zoom_delete.hpp"

namespace qm_core::commands::zoom::zoom_delete {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ZoomDelete*) {
  using T = ZoomDelete;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::zoom_ids>("zoom_ids", rec::required, "Zooms to delete."),
  };
  static constexpr rec::RecordDesc desc{"ZoomDelete", fields, "Deletes zoom blocks.",
                                        "qm_core::commands::zoom::zoom_delete::ZoomDelete"};
  return desc;
}

}  // namespace qm_core::commands::zoom::zoom_delete
