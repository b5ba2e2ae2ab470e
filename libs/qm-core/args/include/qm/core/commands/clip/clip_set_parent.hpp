// Arguments of `clip_set_parent`.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_set_parent {

struct ClipSetParent {
  std::vector<ClipId> clip_ids{};
  std::optional<ClipId> parent{};  // none unlinks
  bool operator==(const ClipSetParent&) const = default;
};

const rec::RecordDesc& describe(const ClipSetParent*);

// The body (commands/clip/layer_rig.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetParent& args);

}  // namespace qm_core::commands::clip::clip_set_parent
