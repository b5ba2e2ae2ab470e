#pragma once

// The two voice repairs that run before the voice sound: `Enhancer` cleans and fills out a
// laptop or room recording and levels it toward -20 dBFS; `Dereverber` turns each of four bands
// down while its level falls away faster than a room's tail would let it.

#include <array>
#include <cstdint>
#include <span>

#include "qm/engine/audio/dsp.hpp"

namespace qm_engine::audio {

class Enhancer {
 public:
  Enhancer() noexcept;
  // Non-finite reads as 0; clamped to 0..1. The sections are designed only when it changes.
  void set_amount(float amount) noexcept;
  double amount() const noexcept { return amount_; }
  void process(std::span<float> samples) noexcept;
  // Two enhancers at once, each over its own samples, exactly as `a.process(x); b.process(y)`:
  // over the same number of frames their sections run side by side in vector lanes.
  static void process_together(Enhancer& a, std::span<float> x, Enhancer& b,
                               std::span<float> y) noexcept;
  double leveller_gain() const noexcept { return gain_; }

 private:
  static constexpr std::size_t kRun = 256;
  using Run = std::array<double, kRun>;
  // A run's frames sanitised into l and r; answers how many of its first frames run as one channel.
  std::size_t take_run(const float* frames, std::size_t n, Run& l, Run& r) const noexcept;
  // The sections over a run, the first `same` frames as one channel.
  void run_sections(Run& l, Run& r, std::size_t same, std::size_t n) noexcept;
  // The leveller over a run, written out.
  void level_run(float* frames, std::size_t n, const Run& l, const Run& r) noexcept;
  void part_channels() noexcept;
  std::array<dsp::Biquad, 5> sections_;
  double amount_ = -1.0;
  double mean_square_ = 0.0;
  double gain_ = 1.0;
  // The gain the leveller moves toward, worked out again every 16th frame loud enough to count.
  double target_ = 1.0;
  std::uint32_t loud_frames_ = 0;
  // While both channels have been the same sound, the sections run the left channel only.
  bool mirrored_ = true;
  double k_mean_, k_gain_;
};

class Dereverber {
 public:
  // Amount: finite values above 0, at most 1; anything else is 0 (off).
  explicit Dereverber(float amount) noexcept;
  void process(std::span<float> samples) noexcept;
  double amount() const noexcept { return amount_; }

 private:
  struct Band {
    double slow = 0, fast = 0, gain = 1;
  };
  double amount_;
  // Per cut: its low and high branch; the signal is split at 350, 1400 and 5000 Hz.
  std::array<dsp::CrossoverBranch, 3> lows_, highs_;
  std::array<Band, 4> bands_{};
  double k_attack_, k_fast_release_, k_slow_release_, k_gain_;
  double power_, floor_;
};

}  // namespace qm_engine::audio
