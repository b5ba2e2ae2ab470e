// Command bodies of this module (see body.hpp): Effect layers, and colour layers with their
// colour keys.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_lut.hpp"
#include "qm/core/commands/clip/effect_layer.hpp"

namespace qm_core::commands::clip::effect_layer {
Result run(const Project& project, const EffectLayerAdd& args);
Result run(const Project& project, const EffectLayerSet& args);
}  // namespace qm_core::commands::clip::effect_layer

namespace qm_core::commands::clip::clip_set_lut {
Result run(const Project& project, const ColorLayerAdd& args);
Result run(const Project& project, const ClipSetColorKey& args);
}  // namespace qm_core::commands::clip::clip_set_lut
