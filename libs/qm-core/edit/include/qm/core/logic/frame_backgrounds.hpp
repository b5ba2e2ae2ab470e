// The painted frames of auto layout levels at render time: the scene asks for a project copy in
// which each painted frame on screen at a moment is a rectangle behind its level's layers.
#pragma once

#include <optional>

#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// None when no level paints its frame; the copy is for that one moment and is never saved.
std::optional<model::project::Project> frame_background_clips(
    const model::project::Project& project, Time at);

}  // namespace qm_core::logic
