// Arguments of the commands that set a clip's sound: volume, mute, loop, fades, ducking,
// noise removal and pitch.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/model/clip/sound.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_set_audio {

struct ClipSetDenoise {
  std::vector<ClipId> clip_ids;
  float amount = 0;  // 0 off to 1 fully
  bool operator==(const ClipSetDenoise&) const = default;
};

// `under`, `dip` and `back` left out keep what the clip has.
struct ClipSetDuck {
  std::vector<ClipId> clip_ids;
  float duck = 0;  // 0 off to 1 silent
  std::optional<model::clip::DuckUnder> under;
  std::optional<Time> dip;
  std::optional<Time> back;
  bool operator==(const ClipSetDuck&) const = default;
};

// Each setting left out stays as it is.
struct ClipSetFades {
  std::vector<ClipId> clip_ids;
  std::optional<Time> fade_in;
  std::optional<Time> fade_out;
  std::optional<model::sound::FadeShape> shape;
  bool operator==(const ClipSetFades&) const = default;
};

struct ClipSetLoop {
  std::vector<ClipId> clip_ids;
  bool looped = false;
  bool operator==(const ClipSetLoop&) const = default;
};

struct ClipSetMuted {
  std::vector<ClipId> clip_ids;
  bool muted = false;
  bool operator==(const ClipSetMuted&) const = default;
};

struct ClipSetPitch {
  std::vector<ClipId> clip_ids;
  std::optional<float> semitones;
  std::optional<bool> keep_pitch;
  bool operator==(const ClipSetPitch&) const = default;
};

struct ClipSetVolume {
  std::vector<ClipId> clip_ids;
  float volume = 0;  // 0 silent, 1 as recorded, 2 double
  bool operator==(const ClipSetVolume&) const = default;
};

const rec::RecordDesc& describe(const ClipSetDenoise*);
const rec::RecordDesc& describe(const ClipSetDuck*);
const rec::RecordDesc& describe(const ClipSetFades*);
const rec::RecordDesc& describe(const ClipSetLoop*);
const rec::RecordDesc& describe(const ClipSetMuted*);
const rec::RecordDesc& describe(const ClipSetPitch*);
const rec::RecordDesc& describe(const ClipSetVolume*);

// The body (commands/clip/clip_set_audio_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetVolume& args);

// The body (commands/clip/clip_set_audio_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetMuted& args);

// The body (commands/clip/clip_set_audio_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetLoop& args);

// The body (commands/clip/clip_set_audio_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetFades& args);

// The body (commands/clip/clip_set_audio_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetDuck& args);

// The body (commands/clip/clip_set_audio_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetDenoise& args);

// The body (commands/clip/clip_set_audio_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetPitch& args);

}  // namespace qm_core::commands::clip::clip_set_audio
