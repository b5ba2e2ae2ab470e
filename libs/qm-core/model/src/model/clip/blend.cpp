/*
 * Gives the record layer the names and help texts of the blend modes, as a constant descriptor.
 * The pointer parameter has no name and is never read: its type alone picks this overload.
 */
#include "qm/core/model/clip/blend.hpp"

namespace qm_core::model::clip {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const BlendMode*) {
  // The rows name no enumerator, so check how enum_desc pairs them before adding or reordering
  // any.
  static constexpr rec::EnumValue values[] = {
      {"normal", "Covers what's under it."},
      {"screen",
       "Lightens: black disappears, light adds glow (light leaks, flares, overlays on\nblack)."},
      {"add", "Adds the colours: brighter than screen, burns out to white."},
      {"multiply", "Darkens: white disappears (paper textures, shadows, ink on white)."},
      {"lighten",
       "Keeps the lighter of the two, colour by colour (bright parts show, dark ones don't)."},
      {"darken",
       "Keeps the darker of the two, colour by colour (dark parts show, light ones don't)."},
      {"subtract", "Takes its colours away from what's under it (darkens; inverts nothing)."},
  };
  static constexpr auto desc = rec::enum_desc<BlendMode>(
      "BlendMode", values, "How a layer's colours mix with what's under it.",
      "qm_core::model::clip::BlendMode");
  return desc;
}

}  // namespace qm_core::model::clip
