// Command bodies of this module (see body.hpp): how a clip sounds (mute, ducking, noise
// removal, pitch, voice sound), a video's extracted sound put back on it, and J and L cuts.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_merge_audio.hpp"
#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/clip/edit_split_audio.hpp"

namespace qm_core::commands::clip::clip_set_audio {
Result run(const Project& project, const ClipSetMuted& args);
Result run(const Project& project, const ClipSetDuck& args);
Result run(const Project& project, const ClipSetDenoise& args);
Result run(const Project& project, const ClipSetPitch& args);
}  // namespace qm_core::commands::clip::clip_set_audio

namespace qm_core::commands::clip::clip_sound {
Result run(const Project& project, const ClipSetVoice& args);
}

namespace qm_core::commands::clip::clip_merge_audio {
Result run(const Project& project, const ClipMergeAudio& args);
}

namespace qm_core::commands::clip::edit_split_audio {
Result run(const Project& project, const EditSplitAudio& args);
}
