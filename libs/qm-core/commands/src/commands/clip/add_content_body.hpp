// Bodies of the commands that add a shape, a generator, the project camera or a light at a
// time, each on the lowest free lane above what overlaps it on its track.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"

namespace qm_core::commands::clip::clip_add_content {
Result run(const Project& project, const ClipAddShape& args);
Result run(const Project& project, const ClipAddGenerator& args);
Result run(const Project& project, const ClipAddCamera& args);
Result run(const Project& project, const ClipAddLight& args);
}  // namespace qm_core::commands::clip::clip_add_content
