// Bringing a project written by an earlier version into the forms the model uses now. Each
// step changes the project in place and says whether it changed anything; a project already in
// the current forms is left exactly as it was.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip_effect/clip_effect.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/timeline.hpp"

namespace qm_core::upgrades {

// The clip effect an Effect layer stands for, with the layer's id and, when it changed one clip
// rather than everything below it, that clip.
struct LabEffectEntry {
  model::clip_effect::ClipEffect effect;
  ClipId layer;
  std::optional<ClipId> target;

  bool operator==(const LabEffectEntry&) const = default;
};

// One entry for each clip whose content is an Effect layer, in clip order: its effect, variant
// and controls, its opacity (clamped to 0-1) as the amount, a `length` span of the layer's
// duration and no start inside the target.
std::vector<LabEffectEntry> lab_effect_entries(std::span<const model::clip::Clip> clips);

// A `transparent` backdrop becomes the absence of one, with the background colour made fully
// transparent (`transparent_hex`), so the canvas keeps its colour and shows through its alpha.
bool upgrade_transparent_backdrop(model::project::Project& project);

// Effect layers that change one clip become clip effects of that clip (starting where the layer
// started within it; over the whole clip when the layer covered all of it); a clip keeps the
// entry it already has for the same effect. Those layers, and layers naming a clip that no
// longer exists, leave the timeline. Layers over everything below them stay as they are.
bool upgrade_effect_layers(model::timeline::Timeline& timeline);

// A clip without a Focus whose transform carries a focus amount (or keys of it) gets a lens
// Focus from it; else a blur ramp becomes a fade Focus along its direction, or for an outwards
// ramp a wide spot (not when the ramp is keyed or runs backwards). True when any clip got one.
bool upgrade_focus_from_blur_ramp(model::timeline::Timeline& timeline);

// Every step above, in order; true when any changed the project.
bool upgrade_project(model::project::Project& project);

}  // namespace qm_core::upgrades
