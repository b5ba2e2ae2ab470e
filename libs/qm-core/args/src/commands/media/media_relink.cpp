/*
 * Describes the record that points existing media at another file, as a constant table.
 */
#include "qm/core/commands/media/media_relink.hpp"

namespace qm_core::commands::media::media_relink {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const MediaRelink*) {
  using T = MediaRelink;
  // The media keeps its id and only the path is replaced, which is why clips using it follow
  // without being edited. The path is to be absolute.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_id>("media_id", rec::required, "The media."),
      rec::field<&T::path>("path", rec::required, "The file to use now (absolute path)."),
  };
  static constexpr rec::RecordDesc desc{
      "MediaRelink", fields,
      "Points a media file at another file on disk: relinks one that moved or whose drive\n"
      "is gone, or replaces it with a different file. Every clip using it follows.",
      "qm_core::commands::media::media_relink::MediaRelink"};
  return desc;
}

}  // namespace qm_core::commands::media::media_relink
