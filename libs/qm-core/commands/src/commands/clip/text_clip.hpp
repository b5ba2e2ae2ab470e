// Body of clip_add_text: a title or caption added at a time, on the lowest free lane above
// what overlaps it on its track.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"

namespace qm_core::commands::clip::clip_add_content {
Result run(const Project& project, const ClipAddText& args);
}
