// Arguments of `clip_set_masks` (a layer's masks, the whole list each time).
#pragma once

#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/mask/mask.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_set_masks {

struct ClipSetMasks {
  ClipId clip_id{};
  std::vector<model::mask::LayerMask> masks{};
  bool operator==(const ClipSetMasks&) const = default;
};

const rec::RecordDesc& describe(const ClipSetMasks*);

// The body (commands/clip/layer_rig.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetMasks& args);

}  // namespace qm_core::commands::clip::clip_set_masks
