// Arguments of clip_group_sync_copies: every other copy of a group takes this one's look.
#pragma once

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_group_sync_copies {

struct ClipGroupSyncCopies {
  GroupId group_id{};
  bool operator==(const ClipGroupSyncCopies&) const = default;
};

const rec::RecordDesc& describe(const ClipGroupSyncCopies*);

// The body (commands/clip/group_edit_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupSyncCopies& args);

}  // namespace qm_core::commands::clip::clip_group_sync_copies
