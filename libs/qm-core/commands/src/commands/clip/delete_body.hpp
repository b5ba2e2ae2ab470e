// Command bodies of this module (see body.hpp): deleting clips; clip effects put on clips,
// changed and taken off; the picture corrections of footage; a video's sound moved to a clip
// of its own; a layer's own motion blur.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"
#include "qm/core/commands/clip/clip_effects.hpp"
#include "qm/core/commands/clip/clip_extract_audio.hpp"
#include "qm/core/commands/clip/clip_set_motion_blur.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"

namespace qm_core::commands::clip::clip_delete {
Result run(const Project& project, const ClipDelete& args);
}

namespace qm_core::commands::clip::clip_effects {
Result run(const Project& project, const ClipEffectApply& args);
Result run(const Project& project, const ClipEffectUpdate& args);
Result run(const Project& project, const ClipEffectClear& args);
}  // namespace qm_core::commands::clip::clip_effects

namespace qm_core::commands::clip::clip_set_speed {
Result run(const Project& project, const ClipSetStabilize& args);
Result run(const Project& project, const ClipSetLensCorrection& args);
Result run(const Project& project, const ClipSetEnhance& args);
}  // namespace qm_core::commands::clip::clip_set_speed

namespace qm_core::commands::clip::clip_extract_audio {
Result run(const Project& project, const ClipExtractAudio& args);
}

namespace qm_core::commands::clip::clip_set_motion_blur {
Result run(const Project& project, const ClipSetMotionBlur& args);
}
