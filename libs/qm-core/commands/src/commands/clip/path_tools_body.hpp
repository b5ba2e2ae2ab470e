// The canvas measure of the path tools, shared with other clip bodies (with the shared clip
// operations).
#pragma once

#include "commands/body.hpp"
#include "commands/clip/clip_ops.hpp"
#include "qm/core/commands/clip/clip_link.hpp"
#include "qm/core/commands/clip/magnifier.hpp"
#include "qm/core/commands/clip/path_anim.hpp"
#include "qm/core/model/clip/clip.hpp"

namespace qm_core::commands::clip {
// The canvas's width over its height, in double precision, as a 32-bit float.
float canvas_aspect(const Project& project);
}  // namespace qm_core::commands::clip
