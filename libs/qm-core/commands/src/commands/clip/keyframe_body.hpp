// Command bodies of this module (see body.hpp): keyframes set, added, deleted and retimed, a
// layer's expressions, and a group's own keyframes.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_group_motion.hpp"
#include "qm/core/commands/clip/keyframes.hpp"

namespace qm_core::commands::clip::keyframes {
Result run(const Project& project, const KeyframeSet& args);
Result run(const Project& project, const KeyframeAdd& args);
Result run(const Project& project, const KeyframeDelete& args);
Result run(const Project& project, const KeyframesRetime& args);
Result run(const Project& project, const ClipSetExpressions& args);
Result run(const Project& project, const ClipReset& args);
}  // namespace qm_core::commands::clip::keyframes

namespace qm_core::commands::clip::clip_group_motion {
Result run(const Project& project, const ClipGroupKeyframes& args);
}
