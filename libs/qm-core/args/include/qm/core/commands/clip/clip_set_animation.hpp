// Arguments of clip_set_animation: a layer's preset In, Out and Combo animations.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/layer_anim.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_set_animation {

// Each slot has three states: none keeps the layer's animation, a present none clears it,
// a value sets it.
using AnimSlot = std::optional<std::optional<model::layer_anim::LayerAnim>>;

struct ClipSetAnimation {
  std::vector<ClipId> clip_ids;
  AnimSlot in;
  AnimSlot out;
  AnimSlot combo;
  bool operator==(const ClipSetAnimation&) const = default;
};

const rec::RecordDesc& describe(const ClipSetAnimation*);

// The body (commands/clip/arrange_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetAnimation& args);

}  // namespace qm_core::commands::clip::clip_set_animation
