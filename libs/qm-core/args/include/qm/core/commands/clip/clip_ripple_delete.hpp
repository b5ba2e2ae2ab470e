// Arguments of clip_ripple_delete: clips removed and the gaps on their lanes closed.
#pragma once

#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_ripple_delete {

struct ClipRippleDelete {
  std::vector<ClipId> clip_ids;
  bool operator==(const ClipRippleDelete&) const = default;
};

const rec::RecordDesc& describe(const ClipRippleDelete*);

// The body (commands/clip/moves.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipRippleDelete& args);

}  // namespace qm_core::commands::clip::clip_ripple_delete
