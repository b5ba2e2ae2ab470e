/*
 * Describes the command that deletes clips and closes up their lanes. Deleting a clip that ran
 * from 2 s to 5 s brings what followed it on that lane 3 s earlier.
 */
#include "qm/core/commands/clip/clip_ripple_delete.hpp"

namespace qm_core::commands::clip::clip_ripple_delete {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipRippleDelete*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClipRippleDelete::clip_ids>("clip_ids", rec::required, "Clips to delete."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipRippleDelete", fields, "Deletes clips and closes the gaps they leave on their lanes.",
      "qm_core::commands::clip::clip_ripple_delete::ClipRippleDelete"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_ripple_delete
