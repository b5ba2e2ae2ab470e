// Canvas and outline measures of the path tools, shared with other clip bodies.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_link.hpp"
#include "qm/core/commands/clip/magnifier.hpp"
#include "qm/core/commands/clip/path_anim.hpp"
#include "qm/core/model/clip/clip.hpp"

namespace qm_core::commands::clip {
// The canvas's width over its height, in double precision, as a 32-bit float.
float canvas_aspect(const Project& project);
// The length of a shape layer's outline in px on a 1920×1080 canvas; 0 for any other clip.
float shape_outline_length(const model::clip::Clip& clip);
}  // namespace qm_core::commands::clip
