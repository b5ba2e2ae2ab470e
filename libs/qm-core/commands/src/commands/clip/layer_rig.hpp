// Bodies of the layer rigging commands: masks, parents and repeaters.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_masks.hpp"
#include "qm/core/commands/clip/clip_set_parent.hpp"
#include "qm/core/commands/clip/motion_tools.hpp"

namespace qm_core::commands::clip::clip_set_masks {
// Replaces the layer's whole mask list instead of adding to it.
Result run(const Project& project, const ClipSetMasks& args);
}
namespace qm_core::commands::clip::clip_set_parent {
// An unset parent skips the link check.
Result run(const Project& project, const ClipSetParent& args);
}
namespace qm_core::commands::clip::motion_tools {
// Ranges are checked even with `remove` set; the graphic-layer test is not.
Result run(const Project& project, const RepeaterSet& args);
}
