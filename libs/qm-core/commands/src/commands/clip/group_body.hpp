// Command bodies of this module (see body.hpp): making a group or a sub-group, setting how long
// a group runs by one of its edges, and putting a saved group into the project.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_group.hpp"
#include "qm/core/commands/clip/clip_group_insert.hpp"
#include "qm/core/commands/clip/clip_group_trim.hpp"

namespace qm_core::commands::clip::clip_group {
Result run(const Project& project, const ClipGroupCreate& args);
}

namespace qm_core::commands::clip::clip_group_trim {
Result run(const Project& project, const ClipGroupTrim& args);
}

namespace qm_core::commands::clip::clip_group_insert {
Result run(const Project& project, const ClipGroupInsert& args);
}
