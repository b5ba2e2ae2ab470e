// Command bodies of this module (see body.hpp): setting a group level's auto layout.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/group_layout.hpp"

namespace qm_core::commands::clip::group_layout {
Result run(const Project& project, const ClipGroupLayout& args);
}  // namespace qm_core::commands::clip::group_layout
