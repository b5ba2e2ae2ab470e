#pragma once

// A voice sound's chain: click repair, mains-hum notches, low cut, plosive softening, a
// three-band equaliser, high cut, a de-esser and a compressor with makeup gain.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "qm/core/model/clip/sound.hpp"
#include "qm/engine/audio/dsp.hpp"

namespace qm_engine::audio {

using qm_core::model::sound::VoiceValues;

// Every field held to the range the chain accepts; non-finite numbers become neutral.
VoiceValues sanitize(const VoiceValues& values) noexcept;
// Whether the values leave the chain with nothing to do (a threshold alone does nothing).
bool bypassed(const VoiceValues& sanitized) noexcept;
// The values a voice sound stands for: a ready-made preset scaled by its amount, or the
// custom values (neutral without any).
VoiceValues voice_values_of(const qm_core::model::sound::VoiceFx& voice) noexcept;

class VoiceChain {
 public:
  explicit VoiceChain(const VoiceValues& values) noexcept;
  void update(const VoiceValues& values) noexcept;
  void process(std::span<float> samples) noexcept;
  // The compressor's smoothed gain reduction in dB (0 while it is off).
  double reduction_db() const noexcept { return compressor_.active ? compressor_.reduction : 0.0; }

 private:
  struct Stage {
    dsp::Biquad section;
    bool active = false;
  };
  struct ClickRepair {
    std::array<std::array<float, 2>, 128> ring{};
    std::uint64_t position = 128;
    std::array<float, 2> x1{}, x2{};
    std::uint64_t start = 0, last = 0;
    float background = 0, threshold = 0, peak = 0, largest = 0;
    std::uint32_t hold_off = 0;
    bool in_event = false;
    std::array<float, 2> step(float left, float right) noexcept;
    float& at(std::uint64_t pos, std::size_t ch) noexcept { return ring[pos % 128][ch]; }
    void repair() noexcept;
  };
  struct PlosiveSoftener {
    dsp::Biquad high_pass;
    double low1 = 0, low2 = 0, band = 0, full = 0, slow = 0, blend = 0;
    std::uint32_t hold = 0;
  };
  struct DeEsser {
    dsp::Biquad band_pass;
    double band = 0, full = 0, amount = 0, depth = 0;
  };
  struct Compressor {
    double threshold = 0, slope = 0, knee_floor = 1, makeup = 1;
    dsp::PeakHold held{0.12};
    double reduction = 0;
    bool active = false;
  };

  VoiceValues values_{};
  bool bypass_ = true;
  ClickRepair clicks_;
  std::array<Stage, 6> hum_;
  Stage low_cut_, low_, mid_, high_, high_cut_;
  // While both channels have been the same sound, the filters run the left channel only and
  // the right states stand for copies; they are made real the first time the channels differ.
  bool mirrored_ = true;
  void part_channels() noexcept;
  // Frames [from, to) of a run through every stage after the click repair, a stage at a time;
  // with `mono` the left channel only, the right one taking its result.
  static constexpr std::size_t kRun = 256;
  void run_stages(std::array<double, kRun>& l, std::array<double, kRun>& r, std::array<double, kRun>& gain,
                  std::size_t from, std::size_t to, bool mono) noexcept;
  PlosiveSoftener pops_;
  DeEsser deess_;
  Compressor compressor_;
  // Time constants as step coefficients, worked out once.
  double k_1ms_, k_15ms_, k_300ms_, k_2ms_, k_25ms_, k_half_ms_, k_30ms_, k_40ms_, k_5ms_, lp100_;
};

}  // namespace qm_engine::audio
