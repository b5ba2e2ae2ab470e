// Arguments of clip_delete: clips removed, leaving gaps.
#pragma once

#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_delete {

struct ClipDelete {
  std::vector<ClipId> clip_ids;
  bool operator==(const ClipDelete&) const = default;
};

const rec::RecordDesc& describe(const ClipDelete*);

// The body (commands/clip/clip_delete_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipDelete& args);

}  // namespace qm_core::commands::clip::clip_delete
