/*
 * Supplies the compile-time description of MediaSetBeats: which media, and the beat grid to store
 * for it. Nothing here looks for beats.
 */
#include "qm/core/commands/media/media_set_beats.hpp"

namespace qm_core::commands::media::media_set_beats {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const MediaSetBeats*) {
  using T = MediaSetBeats;
  // beats is optional where media_id is required, because null is a meaningful value here: it
  // clears the stored grid.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_id>("media_id", rec::required, "The media."),
      rec::field<&T::beats>("beats", rec::optional, "Its beat grid; null clears it."),
  };
  static constexpr rec::RecordDesc desc{
      "MediaSetBeats", fields,
      "Records the beat grid found in a media file's audio (Find beats), or clears it. The\n"
      "host finds it; the timeline then shows its beats and bars, and cuts and animation\n"
      "snap to them.",
      "qm_core::commands::media::media_set_beats::MediaSetBeats"};
  // desc is static, so the reference stays valid after the call and may be kept.
  return desc;
}

}  // namespace qm_core::commands::media::media_set_beats
