// Command bodies of this module (see body.hpp).
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_transition.hpp"

namespace qm_core::commands::clip::clip_set_transition {
Result run(const Project& project, const ClipSetTransition& args);
}
