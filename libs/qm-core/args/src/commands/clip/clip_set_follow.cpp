/*
 * Describes the command that stores or clears what a layer follows; the tracking that writes the
 * keys is a separate step, so this record carries a target and options but no positions.
 */
#include "qm/core/commands/clip/clip_set_follow.hpp"

namespace qm_core::commands::clip::clip_set_follow {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipSetFollow*) {
  using T = ClipSetFollow;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required,
                              "The layer that follows (a title, sticker, shape, picture…)."),
      // Absent or null reads as none, but the array form must hold it.
      rec::field<&T::follow>("follow", rec::optional,
                             "The target and options; null stops following."),
  };
  // Stopping leaves the written keys in place, so the layer goes on moving along them after
  // `follow: null`.
  static constexpr rec::RecordDesc desc{
      "ClipSetFollow", fields,
      "Sets what a layer follows in a video (Adjust › Follow), or with `follow: null` stops\n"
      "it following. It only stores the target and the options: tracking then follows\n"
      "the target and writes the layer's Position keys (and Scale, Rotation when asked).\n"
      "Stopping keeps the keys already written.",
      "qm_core::commands::clip::clip_set_follow::ClipSetFollow"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_follow
