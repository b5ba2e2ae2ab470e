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
  // Two chains at once, each over its own samples, exactly as `a.process(x); b.process(y)`: with
  // the same values and the same number of frames the two run side by side in vector lanes,
  // otherwise one after the other.
  static void process_together(VoiceChain& a, std::span<float> x, VoiceChain& b,
                               std::span<float> y) noexcept;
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
    // The peak hold: instant rise, decay toward the input.
    double held = 0, held_release = dsp::hold_release_factor(0.12);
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
  static constexpr std::size_t kRun = 256;
  // A run of frames sanitised and through the click repair, into l and r; answers how many of
  // its first frames run as one channel.
  std::size_t take_run(const float* frames, std::size_t n, std::array<double, kRun>& l,
                       std::array<double, kRun>& r) noexcept;
  // Frames [from, to) of a run through every stage after the click repair, a stage at a time;
  // with `mono` the left channel only, the right one taking its result. V is double for one
  // chain or a vector of one lane per chain, the chains having the same values.
  template <class V, std::size_t L>
  static void run_stages(const std::array<VoiceChain*, L>& chains, std::array<V, kRun>& l,
                         std::array<V, kRun>& r, std::array<V, kRun>& gain, std::size_t from,
                         std::size_t to, bool mono) noexcept;
  PlosiveSoftener pops_;
  DeEsser deess_;
  Compressor compressor_;
  // Time constants as step coefficients, worked out once.
  double k_1ms_, k_15ms_, k_300ms_, k_2ms_, k_25ms_, k_half_ms_, k_30ms_, k_40ms_, k_5ms_, lp100_;
};

}  // namespace qm_engine::audio
