// Command bodies of this module (see body.hpp): putting clips into a group, naming it, whether
// resizing it scales its contents, spreading it in depth, giving its copies one look, and the
// group's own motion.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_group.hpp"
#include "qm/core/commands/clip/clip_group_motion.hpp"
#include "qm/core/commands/clip/clip_group_sync_copies.hpp"

namespace qm_core::commands::clip::clip_group {
Result run(const Project& project, const ClipGroupAdd& args);
Result run(const Project& project, const ClipGroupRename& args);
Result run(const Project& project, const ClipGroupScaleContents& args);
Result run(const Project& project, const ClipGroupDepth& args);
}  // namespace qm_core::commands::clip::clip_group

namespace qm_core::commands::clip::clip_group_sync_copies {
Result run(const Project& project, const ClipGroupSyncCopies& args);
}

namespace qm_core::commands::clip::clip_group_motion {
Result run(const Project& project, const ClipGroupSetMotion& args);
}
