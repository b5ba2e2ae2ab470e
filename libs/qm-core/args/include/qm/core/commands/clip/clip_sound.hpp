// Arguments of the clip sound commands: balance and channels, voice sound, room and
// crossfades.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/sound.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_sound {

struct ClipSetBalance {
  std::vector<ClipId> clip_ids{};
  std::optional<float> balance{};  // none keeps it
  std::optional<model::sound::ChannelMode> channels{};
  bool operator==(const ClipSetBalance&) const = default;
};

struct ClipSetVoice {
  std::vector<ClipId> clip_ids{};
  std::optional<model::sound::VoiceFx> voice{};  // none takes it all off
  bool operator==(const ClipSetVoice&) const = default;
};

struct ClipSetSpace {
  std::vector<ClipId> clip_ids{};
  std::optional<model::sound::Space> space{};  // none takes it off
  bool operator==(const ClipSetSpace&) const = default;
};

struct ClipSetCrossfade {
  std::vector<ClipId> clip_ids{};
  Time duration{};
  bool operator==(const ClipSetCrossfade&) const = default;
};

const rec::RecordDesc& describe(const ClipSetBalance*);
const rec::RecordDesc& describe(const ClipSetVoice*);
const rec::RecordDesc& describe(const ClipSetSpace*);
const rec::RecordDesc& describe(const ClipSetCrossfade*);

// The body (commands/clip/clip_sound_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetBalance& args);

// The body (commands/clip/clip_sound_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetVoice& args);

// The body (commands/clip/clip_sound_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetSpace& args);

// The body (commands/clip/clip_sound_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetCrossfade& args);

}  // namespace qm_core::commands::clip::clip_sound
