// How opaque the canvas is where no backdrop covers it, as the renderer and the vector export
// read it.
#pragma once

#include "qm/core/model/project/project.hpp"

namespace qm_core::model::project {

// 0 under a `transparent` backdrop, 1 under any other, else the alpha of an eight-digit
// background colour (1 without one, or when the colour has no alpha).
float background_alpha(const Project& project);

}  // namespace qm_core::model::project
