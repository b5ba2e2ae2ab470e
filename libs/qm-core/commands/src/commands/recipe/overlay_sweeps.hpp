// Looks of the wipe across a cut: panels that sweep over it one after another, a frosted pane,
// a strip of film and a stroke of ink, each covering the frame at the cut.
#pragma once

#include <string_view>

#include "commands/recipe/shot.hpp"

namespace qm_core::commands::recipe {

// Builds the wipe in the named look ("panel_sweep", "glass_wipe", "celluloid_wipe",
// "ink_scrawl"); false, building nothing, for any other name.
bool build_overlay_sweep(Shot& s, std::string_view style);

}  // namespace qm_core::commands::recipe
