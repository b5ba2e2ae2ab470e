// Command bodies of this module (see body.hpp): what a layer follows, its Focus (set, pulled,
// and Follow turned into keys), the privacy blur of videos and media shots.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_media_shot.hpp"
#include "qm/core/commands/clip/clip_set_focus.hpp"
#include "qm/core/commands/clip/clip_set_follow.hpp"
#include "qm/core/commands/clip/clip_set_privacy.hpp"

namespace qm_core::commands::clip::clip_set_follow {
Result run(const Project& project, const ClipSetFollow& args);
}

namespace qm_core::commands::clip::clip_set_focus {
Result run(const Project& project, const ClipSetFocus& args);
Result run(const Project& project, const ClipFocusPull& args);
Result run(const Project& project, const ClipFocusBakeFollow& args);
}  // namespace qm_core::commands::clip::clip_set_focus

namespace qm_core::commands::clip::clip_set_privacy {
Result run(const Project& project, const ClipSetPrivacy& args);
}

namespace qm_core::commands::clip::clip_media_shot {
Result run(const Project& project, const ClipMediaShot& args);
}
