#pragma once

// The master look-ahead limiter: every output sample and the estimated peaks between samples stay
// at or below the ceiling. Output is delayed by 240 frames (5 ms).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "qm/engine/audio/dsp.hpp"

namespace qm_engine::dsp {

class Limiter {
 public:
  static constexpr std::size_t kDelay = 240;
  static constexpr std::size_t kWindow = 241;
  static constexpr std::size_t kAverage = 234;
  // Peaks are held this far under the ceiling: a twelve-tap estimate of what lies between
  // samples reads sudden starts a few tenths of a decibel under what a longer reconstruction
  // (ffmpeg's true-peak meter among them) finds there.
  static constexpr double kHeadroomDb = 0.3;

  // Ceiling in dB: non-finite gives −1 dB, others are held to −60..0.
  explicit Limiter(float ceiling_db) noexcept;

  void process(std::span<float> samples) noexcept;
  // The gain applied to the most recent frame, 0 < gain ≤ 1.
  double gain() const noexcept { return applied_; }
  // Reduction in dB as the level display shows it: max(0, −20·log10(max(gain, 1e-6))).
  double reduction_db() const noexcept;
  float ceiling() const noexcept { return ceiling_f_; }
  void reset() noexcept;

 private:
  double ceiling_ = 1.0;
  double aim_ = 1.0;  // the ceiling less the headroom: what the gain brings peaks to
  float ceiling_f_ = 1.0f;
  std::array<float, 2 * kDelay> delay_{};
  std::size_t delay_pos_ = 0;
  std::array<double, kWindow> min_gain_{};
  std::array<std::uint64_t, kWindow> min_at_{};
  std::size_t min_head_ = 0, min_len_ = 0;
  std::uint64_t counter_ = 0;
  double smoothed_ = 1.0;
  double release_ = smoothing_coefficient(0.08);
  std::array<double, kAverage> average_{};
  std::size_t average_pos_ = 0;
  double average_sum_ = static_cast<double>(kAverage);
  double applied_ = 1.0;
  TruePeakInterpolator true_peak_;
};

}  // namespace qm_engine::dsp
