#pragma once

// The voice changer: a pitch shift (deep, high, chipmunk, monster), a ring-modulated comb
// (robot), a band-limited overdrive (megaphone) or a 300 ms echo, at an amount from 0 to 1.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "qm/core/model/clip/sound.hpp"

namespace qm_engine::audio {

class VoiceCharacterFx {
 public:
  explicit VoiceCharacterFx(qm_core::model::sound::VoiceCharacter character);

  void process(std::span<float> samples, float amount) noexcept;
  qm_core::model::sound::VoiceCharacter character() const noexcept { return character_; }
  // Semitones of the pitch characters at amount 1; 0 for the others.
  static float semitones(qm_core::model::sound::VoiceCharacter character) noexcept;

 private:
  struct PitchLine {
    std::vector<float> ring;
    std::size_t write = 0;
    float phase = 0;
    float window = 0;  // the first tap's weight at the coming phase
  };
  struct Section {
    float b0, b1, b2, a1, a2;
    float s1 = 0, s2 = 0;
    float step(float x) noexcept;
  };
  float shift(PitchLine& line, float x, float step) noexcept;
  void pitch(std::span<float> samples, float amount) noexcept;
  void robot(std::span<float> samples, float amount) noexcept;
  void megaphone(std::span<float> samples, float amount) noexcept;
  void echo(std::span<float> samples, float amount) noexcept;

  std::array<PitchLine, 2> pitch_lines_;
  // While both channels have been the same sound (a mono voice), only the left line runs and
  // the right one stands for a copy of it; it is made real the first time they differ.
  bool pitch_mirrored_ = true;
  std::vector<float> echo_;  // interleaved pairs, shared by robot and echo
  std::array<std::array<Section, 2>, 2> band_;  // per channel: high-pass, low-pass
  std::size_t echo_write_ = 0;
  double ring_phase_ = 0;
  qm_core::model::sound::VoiceCharacter character_;
};

}  // namespace qm_engine::audio
