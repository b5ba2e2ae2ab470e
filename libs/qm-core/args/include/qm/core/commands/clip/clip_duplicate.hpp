// Arguments of clip_duplicate: copies of timeline clips, and pastes of clips cut before.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_duplicate {

struct ClipDuplicate {
  std::vector<ClipId> clip_ids;
  std::optional<Time> at;  // none: each copy right after its original
  std::vector<model::clip::Clip> cut;
  bool leave_groups = false;
  bool operator==(const ClipDuplicate&) const = default;
};

const rec::RecordDesc& describe(const ClipDuplicate*);

// The body (commands/clip/duplicate_combine_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipDuplicate& args);

}  // namespace qm_core::commands::clip::clip_duplicate
