/*
 * Describes the command that copies properties from one clip onto others, and the enum that names
 * the groups they are copied in. `parts` narrows the copy to some of those groups; left out, all
 * of them are copied.
 */
#include "qm/core/commands/clip/clip_paste_properties.hpp"

namespace qm_core::commands::clip::clip_paste_properties {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const PropertyPart*) {
  // The entries hold names and texts but no enumerator, so a new enumerator needs its entry added
  // here by hand. Position and size stay out of `placement`, which is why a paste does not move
  // the targets; caption to caption is the exception.
  static constexpr rec::EnumValue values[] = {
      {"animation", "Keyframes (every animated property)."},
      {"effects", "Reveal mask and echo trail."},
      {"color", "Colour grade and look."},
      {"frame", "Video frame: padding, corners, shadow, mask, background removal."},
      {"placement",
       "Rotation, opacity, 3D tilt, depth and flips (not position or size, except\n"
       "caption to caption, which takes the box too)."},
      {"style",
       "Content style for the same kind of layer: font, colours, text animator and\n"
       "effect for text (keeps the words); fill, stroke and shadow for shapes; fit,\n"
       "corners and shadow for images; pattern settings for generators."},
  };
  static constexpr auto desc = rec::enum_desc<PropertyPart>(
      "PropertyPart", values, "A group of properties that can be copied from one clip to others.",
      "qm_core::commands::clip::clip_paste_properties::PropertyPart");
  return desc;
}

const rec::RecordDesc& describe(const ClipPasteProperties*) {
  using T = ClipPasteProperties;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::from>("from", rec::required, "Where the properties come from."),
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips that get them."),
      rec::field<&T::parts>("parts", rec::defaulted, "What to copy (default: everything)."),
  };
  // Timing belongs to the target: pasting from a 3 s clip onto a 10 s clip leaves the second one
  // 10 s long.
  static constexpr rec::RecordDesc desc{
      "ClipPasteProperties", fields,
      "Copies properties from clip `from` onto `clip_ids` (\"Paste properties\"): its\n"
      "animation, effects, colour, frame, placement and style, or just the `parts` given.\n"
      "Each target keeps its own position, size, timing and media.",
      "qm_core::commands::clip::clip_paste_properties::ClipPasteProperties"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_paste_properties
