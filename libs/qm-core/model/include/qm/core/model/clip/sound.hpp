// How a clip's sound is finished: the fade curve, which channels are heard, the voice chain
// and the room it is put in.
#pragma once

#include <cstdint>
#include <optional>

#include "qm/core/rec/forms.hpp"

namespace qm_core::model::sound {

enum class FadeShape : std::uint8_t {
  Smooth,
  Even,
  Fast,
};

enum class ChannelMode : std::uint8_t {
  Stereo,
  Left,
  Right,
  Mono,
  Swap,
};

enum class VoicePreset : std::uint8_t {
  ClearVoice,
  Podcast,
  Warm,
  Bright,
  Radio,
  Telephone,
  Custom,
};

enum class VoiceCharacter : std::uint8_t {
  Deep,
  High,
  Chipmunk,
  Monster,
  Robot,
  Megaphone,
  Echo,
};

enum class SpaceKind : std::uint8_t {
  Room,
  Hall,
  Plate,
};

// The voice chain's own values: equaliser, compressor and clean-up.
struct VoiceValues {
  float low_cut = 0;    // Hz, 0 = off
  float low = 0;        // dB
  float mid = 0;        // dB
  float high = 0;       // dB
  float high_cut = 0;   // Hz, 0 = off
  float threshold = 0;  // dB
  float ratio = 1;      // 1 = off
  float makeup = 0;     // dB
  float deess = 0;
  bool hum = false;
  bool clicks = false;
  bool pops = false;

  bool operator==(const VoiceValues&) const = default;
};

// A clip's or a lane's voice sound.
struct VoiceFx {
  VoicePreset preset = VoicePreset::ClearVoice;
  float amount = 0.7f;
  std::optional<VoiceValues> custom;  // used when the preset is custom
  float enhance = 0;
  float dereverb = 0;
  std::optional<VoiceCharacter> character;
  float character_amount = 1;

  bool operator==(const VoiceFx&) const = default;
};

// Reverb on a clip.
struct Space {
  SpaceKind kind = SpaceKind::Room;
  float mix = 0.25f;

  bool operator==(const Space&) const = default;
};

const rec::EnumDesc& describe(const FadeShape*);
const rec::EnumDesc& describe(const ChannelMode*);
const rec::EnumDesc& describe(const VoicePreset*);
const rec::EnumDesc& describe(const VoiceCharacter*);
const rec::EnumDesc& describe(const SpaceKind*);
const rec::RecordDesc& describe(const VoiceValues*);
const rec::RecordDesc& describe(const VoiceFx*);
const rec::RecordDesc& describe(const Space*);

}  // namespace qm_core::model::sound
