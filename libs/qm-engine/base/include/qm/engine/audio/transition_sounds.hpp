#pragma once

// The sounds transitions play at their cuts: which sound each transition wants, when its
// loudest moment lands, and how much of it is kept around the cut.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qm/core/time.hpp"
#include "qm/engine/audio/mixer.hpp"

namespace qm_engine::audio {

// A built-in sound's name ("fx-swipe") or a media file's path.
struct BuiltinSoundName {
  std::string name;
  bool operator==(const BuiltinSoundName&) const = default;
};
struct SoundFile {
  std::string path;
  bool operator==(const SoundFile&) const = default;
};
using SoundSource = std::variant<BuiltinSoundName, SoundFile>;

// One planned transition sound.
struct TransitionSoundCue {
  SoundSource source;
  Time cut{};
  Time half{};    // half the transition's length
  Time offset{};  // of the sound's loudest moment against the cut, + later
  std::uint32_t gain_percent = 100;
  bool operator==(const TransitionSoundCue&) const = default;
};

// The look's own sound, used when the transition names none.
std::string_view automatic_transition_sound(qm_core::model::clip::TransitionKind kind);

// Every transition with its sound on whose lane is neither hidden nor muted, in clip order.
std::vector<TransitionSoundCue> transition_cues(const qm_core::model::project::Project& project);

// Where the shaped sound starts and its samples: the loudest 10 ms sits on cut + offset, and
// only half the transition plus 250 ms on each side of it is kept, faded where it is cut.
std::pair<Time, std::vector<float>> shape_transition_sound(const TransitionSoundCue& cue,
                                                           const std::vector<float>& samples);

// The cues as one-shots at gain_percent × 0.8 %; sounds that cannot be had are left out.
std::vector<OneShot> transition_one_shots(const std::vector<TransitionSoundCue>& cues);

// A built-in sound's samples, from its file in the music folder; none when that folder lacks
// it (the transition plays silent, and each such name is reported once on standard error).
std::optional<DecodedAudio> builtin_sound(std::string_view name);

}  // namespace qm_engine::audio
