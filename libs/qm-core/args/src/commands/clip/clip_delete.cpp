/*
 * Describes the delete command's single argument, a list of clip ids; callers must expect more
 * than the listed clips to go, as Effect layers playing on them are removed too.
 */
#include "qm/core/commands/clip/clip_delete.hpp"

namespace qm_core::commands::clip::clip_delete {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipDelete*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClipDelete::clip_ids>("clip_ids", rec::required, "Clips to delete."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipDelete", fields,
      "Deletes clips, leaving gaps (use `clip_ripple_delete` to close them). The Effect\n"
      "layers playing on them go too.",
      "qm_core::commands::clip::clip_delete::ClipDelete"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_delete
