// Command bodies of this module (see body.hpp): a group's In & Out, window and drawn masks,
// multicam angles and cuts, the bloom and material of layers, and taking clips out of groups.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_group.hpp"
#include "qm/core/commands/clip/clip_group_motion.hpp"

namespace qm_core::commands::clip::clip_group_motion {
Result run(const Project& project, const ClipGroupInOut& args);
Result run(const Project& project, const ClipGroupSetMask& args);
Result run(const Project& project, const ClipGroupSetMasks& args);
Result run(const Project& project, const ClipGroupMulticam& args);
Result run(const Project& project, const MulticamSwitch& args);
Result run(const Project& project, const ClipSetBloom& args);
Result run(const Project& project, const ClipSetMaterial& args);
}  // namespace qm_core::commands::clip::clip_group_motion

namespace qm_core::commands::clip::clip_group {
Result run(const Project& project, const ClipGroupLeave& args);
Result run(const Project& project, const ClipUngroup& args);
}  // namespace qm_core::commands::clip::clip_group
