/*
 * Describes the MediaRemove command's arguments as constant data: one required list of media and
 * the help text. The record and its field table are built at compile time and handed out by
 * reference.
 */
#include "qm/core/commands/media/media_remove.hpp"

namespace qm_core::commands::media::media_remove {

namespace rec = qm_core::rec;

// The pointer only picks the overload and is never read, so a null one will do.
const rec::RecordDesc& describe(const MediaRemove*) {
  using T = MediaRemove;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_ids>("media_ids", rec::required, "Media to remove."),
  };
  // The last string spells out the type's full C++ name by hand, so renaming the type or its
  // namespace means changing it here too.
  static constexpr rec::RecordDesc desc{
      "MediaRemove", fields,
      "Removes unused media from the project (Media panel or Storage). Source files are\n"
      "not deleted by this command. Undo restores the media. If a clip uses the media,\n"
      "delete that clip first; this command never silently deletes timeline clips.",
      "qm_core::commands::media::media_remove::MediaRemove"};
  return desc;
}

}  // namespace qm_core::commands::media::media_remove
