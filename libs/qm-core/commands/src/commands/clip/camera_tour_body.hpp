// Command bodies of this module (see body.hpp).
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/camera_move.hpp"

namespace qm_core::commands::clip::camera_move {
Result run(const Project& project, const CameraMoveAdd& args);
}  // namespace qm_core::commands::clip::camera_move
