/*
 * Builds the reflection table that gives each lockable layer value its name and its description.
 */
#include "qm/core/model/clip/locks.hpp"

namespace qm_core::model::motion_tools {

namespace rec = qm_core::rec;

// The unnamed pointer serves to pick this overload by type and isn't read. The tables are static,
// so the returned reference stays valid after the call.
const rec::EnumDesc& describe(const LockProp*) {
  static constexpr rec::EnumValue values[] = {
      {"position", "X and Y."},
      {"size", "Width and height."},
      {"rotation", "Rotation."},
      {"scale", "Scale keys."},
      {"opacity", "Opacity."},
      {"depth", "Depth (Z)."},
      {"tilt", "3D tilt (rotate X and Y)."},
      {"blend", "Blend mode."},
  };
  static constexpr auto desc = rec::enum_desc<LockProp>(
      "LockProp", values,
      "A value of a layer that can be locked: the person's drags, presets, batch edits "
      "and\nagents leave it (and its keyframes) as it is.",
      "qm_core::model::motion_tools::LockProp");
  return desc;
}

}  // namespace qm_core::model::motion_tools
