// Arguments of `clip_set_mask` (text as a mask).
#pragma once

#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_set_mask {

struct ClipSetMask {
  std::vector<ClipId> clip_ids{};
  bool mask = false;
  bool operator==(const ClipSetMask&) const = default;
};

const rec::RecordDesc& describe(const ClipSetMask*);

// The body (commands/clip/skeleton_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetMask& args);

}  // namespace qm_core::commands::clip::clip_set_mask
