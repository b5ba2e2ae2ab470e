// Bodies of the commands that set one or two plain values on each listed clip: volume,
// balance and channels, slow-motion method, canvas pin.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/clip/group_layout.hpp"

namespace qm_core::commands::clip::clip_set_audio {
Result run(const Project& project, const ClipSetVolume& args);
}

namespace qm_core::commands::clip::clip_sound {
Result run(const Project& project, const ClipSetBalance& args);
}

namespace qm_core::commands::clip::clip_set_speed {
Result run(const Project& project, const ClipSetSlowMotion& args);
}

namespace qm_core::commands::clip::group_layout {
Result run(const Project& project, const ClipSetPin& args);
}
