/*
 * Describes the command that puts one imported file into existing clips while keeping how they are
 * set up. What happens depends on the target: shape and picture layers are filled, video clips
 * swap their footage, and audio clips swap their sound.
 */
#include "qm/core/commands/clip/clip_replace_media.hpp"

namespace qm_core::commands::clip::clip_replace_media {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipReplaceMedia*) {
  using T = ClipReplaceMedia;
  // `source_in` applies to footage only. Take a 5 s clip that started 4 s into its old file: with
  // no `source_in` it also starts at 4 s in a 30 s file, but at 0 in a 3 s file, which has no such
  // point.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>(
          "clip_ids", rec::required,
          "Shape or image layers to fill (or, with a sound, audio clips to swap)."),
      rec::field<&T::media_id>("media_id", rec::required, "An imported picture or video."),
      rec::field<&T::source_in>(
          "source_in", rec::optional_defaulted,
          "Footage only: where in the new file to start (source µs). Default: the same\n"
          "point as before when the new file is long enough, else its start."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipReplaceMedia", fields,
      "Puts a picture or a video into shape or picture layers (\"Replace with media\"), or\n"
      "swaps the footage of video clips on the timeline (screen, camera or B-roll) keeping\n"
      "their slot, trim, crop, effects and sound settings (`source_in` picks the moment):\n"
      "each shows `media_id` (videos loop), keeping its box, rounded corners, shadow,\n"
      "animation, effects and place in the stack. Use it to fill a recipe's cards with\n"
      "screenshots, photos or clips. A layer holding the place of an item's picture value (an\n"
      "app icon's tile or its icon) fills that value, and the item lays out again.",
      "qm_core::commands::clip::clip_replace_media::ClipReplaceMedia"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_replace_media
