/*
 * Describes the command that begins replacing a media shot on one layer, or puts the layer's
 * original settings back. A begin is only the first step: the shot's visual commands come after it
 * in the same atomic batch.
 */
#include "qm/core/commands/clip/clip_media_shot.hpp"

namespace qm_core::commands::clip::clip_media_shot {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipMediaShot*) {
  using T = ClipMediaShot;
  // `kind` chooses between the two modes: a preset identifier begins a replacement, null restores.
  // `strength` has a default, so it can be left out.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "Target picture or video layer."),
      rec::field<&T::kind>("kind", rec::optional_defaulted,
                           "Preset identifier; null removes the applied shot."),
      rec::field<&T::strength>("strength", rec::defaulted, "Motion multiplier, 0.1–2."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipMediaShot", fields,
      "Begins replacing a media shot, or restores its original settings when kind is null.\n"
      "Follow a begin with the shot's visual commands in the same atomic batch.",
      "qm_core::commands::clip::clip_media_shot::ClipMediaShot"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_media_shot
