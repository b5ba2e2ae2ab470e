// Questions the clip commands ask of a clip's media.
#pragma once

#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

// Whether the clip plays a video from the project's media.
bool has_video(const model::project::Project& project, const model::clip::Clip& clip);

}  // namespace qm_core::commands::clip
