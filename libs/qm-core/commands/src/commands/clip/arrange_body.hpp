// Command bodies of this module (see body.hpp).
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_arrange.hpp"
#include "qm/core/commands/clip/clip_duplicate.hpp"
#include "qm/core/commands/clip/clip_set_animation.hpp"
#include "qm/core/commands/clip/clip_set_device.hpp"

namespace qm_core::commands::clip::clip_arrange {
// Works on whole lanes, so clips that aren't listed change layer too when they share a lane with
// one that is.
Result run(const Project& project, const ClipArrange& args);
Result run(const Project& project, const LaneStackSet& args);
}  // namespace qm_core::commands::clip::clip_arrange

namespace qm_core::commands::clip::clip_set_animation {
// Leaves slots that aren't given as they are on the clip.
Result run(const Project& project, const ClipSetAnimation& args);
}  // namespace qm_core::commands::clip::clip_set_animation

namespace qm_core::commands::clip::clip_set_device {
// The video check applies when a device is removed as well as when one is set.
Result run(const Project& project, const ClipSetDevice& args);
}  // namespace qm_core::commands::clip::clip_set_device

namespace qm_core::commands::clip::clip_duplicate {
Result run(const Project& project, const ClipDuplicate& args);
}  // namespace qm_core::commands::clip::clip_duplicate
