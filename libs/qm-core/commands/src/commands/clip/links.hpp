// Body of clip_link: clips joined in a fresh link so that they move and trim together.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_link.hpp"

namespace qm_core::commands::clip::clip_link {
Result run(const Project& project, const ClipLink& args);
}
