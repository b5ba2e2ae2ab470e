// Command bodies of this module (see body.hpp): text laid along a path.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/path_anim.hpp"

namespace qm_core::commands::clip::path_anim {
Result run(const Project& project, const TextPathSet& args);
}
