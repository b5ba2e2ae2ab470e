/*
 * Describes MediaUpdateMetadata, a partial update of what is known about a media file. Only
 * media_id is required; the other five fields are optional so that a caller can correct one fact
 * without restating the rest.
 */
#include "qm/core/commands/media/media_update_metadata.hpp"

namespace qm_core::commands::media::media_update_metadata {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const MediaUpdateMetadata*) {
  using T = MediaUpdateMetadata;
  // Width and height are the size after the turn, not the size of the frames as stored. By the
  // rotation text, an unturned 1920×1080 file set to 90 becomes 1080×1920 on its own. If width and
  // height come in the same call they replace that swap, so they must already be the upright ones.
  // A half turn (180) swaps nothing.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_id>("media_id", rec::required, "The media."),
      rec::field<&T::rotation>(
          "rotation", rec::optional_defaulted,
          "How the picture is turned to stand upright, clockwise: 0, 90, 180 or 270 (a phone\n"
          "video recorded upright is usually 90). Width and height swap with a quarter turn\n"
          "unless they're given too.",
          rec::skip_none),
      rec::field<&T::duration>("duration", rec::optional_defaulted, "Length of the file.",
                               rec::skip_none),
      rec::field<&T::width>("width", rec::optional_defaulted,
                            "Picture width as shown (after the turn).", rec::skip_none),
      rec::field<&T::height>("height", rec::optional_defaulted,
                             "Picture height as shown (after the turn).", rec::skip_none),
      rec::field<&T::has_audio>("has_audio", rec::optional_defaulted, "Whether the file has sound.",
                                rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "MediaUpdateMetadata", fields,
      "Corrects what was read from a media file: how it's turned, its length, its picture\n"
      "size, whether it has sound. Fields left out stay as they are. Use it instead of\n"
      "importing the file again (a file is in the project once).",
      "qm_core::commands::media::media_update_metadata::MediaUpdateMetadata"};
  return desc;
}

}  // namespace qm_core::commands::media::media_update_metadata
