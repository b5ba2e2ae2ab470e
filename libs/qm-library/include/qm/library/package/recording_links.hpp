// Links the clips made from one recording (screen, B-roll, interaction sounds that start
// together, and the camera) so that edits keep them together.
#pragma once

#include <filesystem>

#include "qm/core/model/project/project.hpp"

namespace qm_library::package {

// Once per project: does nothing when `recording_linked` is already set, and leaves it unset
// while no recording group is found.
void link_recording_clips(qm_core::model::project::Project& project,
                          const std::filesystem::path& media_folder);

}  // namespace qm_library::package
