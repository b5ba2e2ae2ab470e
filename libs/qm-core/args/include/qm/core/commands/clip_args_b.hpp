// The argument records of the clip rig, path, look, sound, layer, keyframe and motion-tool
// commands, in command order, and the records and enumerations they hold.
#pragma once

#include <span>

#include "qm/core/rec/desc.hpp"

namespace qm_core::commands {

std::span<const rec::TypeOps* const> clip_args_b();
std::span<const rec::TypeOps* const> clip_args_b_aux();

}  // namespace qm_core::commands
