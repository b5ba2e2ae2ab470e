// Bodies of the clip commands that set a LUT, switch effects off and replace a clip's media.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_replace_media.hpp"
#include "qm/core/commands/clip/clip_set_effects_off.hpp"
#include "qm/core/commands/clip/clip_set_lut.hpp"

namespace qm_core::commands::clip::clip_set_lut {
Result run(const Project& project, const ClipSetLut& args);
}

namespace qm_core::commands::clip::clip_set_effects_off {
Result run(const Project& project, const ClipSetEffectsOff& args);
}

namespace qm_core::commands::clip::clip_replace_media {
Result run(const Project& project, const ClipReplaceMedia& args);
}
