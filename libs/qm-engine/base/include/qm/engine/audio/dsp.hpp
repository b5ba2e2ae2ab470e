#pragma once

// Sample-level building blocks shared by the voice chain, the repairs, the master limiter and the
// AAC peak checks. Engine sound: 48 kHz, interleaved stereo f32; internal arithmetic is f64.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qm_engine::dsp {

inline constexpr double kSampleRate = 48000.0;
// Added to every filter section's input so the recursion never reaches denormals on silence.
inline constexpr double kDenormalBias = 1e-30;
inline constexpr double kFlushBelow = 1e-20;

// Non-finite samples read as 0.
inline float sanitize(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }
// Magnitudes below 1e-20 become exactly 0.
inline double flush(double x) noexcept { return std::abs(x) < kFlushBelow ? 0.0 : x; }

double db_to_gain(double db) noexcept;          // 10^(G/20)
double gain_to_db(double gain) noexcept;        // 20·log10(x)
double db_to_amplitude(double db) noexcept;     // filter amplitude A = 10^(G/40)
double reduction_to_gain(double reduction_db) noexcept;  // exp(−r·ln(10)/20)

// One-pole step coefficient for a time constant in seconds: 1 − exp(−1/(τ·48000)).
double smoothing_coefficient(double tau_seconds) noexcept;
// One-pole low-pass at a corner frequency: 1 − exp(−2π·fc/48000).
double lowpass_coefficient(double corner_hz) noexcept;
// Decay factor of a peak hold: exp(−1/(τ·48000)).
double hold_release_factor(double tau_seconds) noexcept;

struct BiquadCoefficients {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  bool operator==(const BiquadCoefficients&) const = default;
};

// Audio EQ Cookbook designs at 48 kHz, normalised by a0.
BiquadCoefficients design_lowpass(double f0, double q) noexcept;
BiquadCoefficients design_highpass(double f0, double q) noexcept;
BiquadCoefficients design_bandpass(double f0, double q) noexcept;  // 0 dB peak gain
BiquadCoefficients design_notch(double f0, double q) noexcept;
BiquadCoefficients design_peaking(double f0, double q, double gain_db) noexcept;
BiquadCoefficients design_low_shelf(double f0, double gain_db) noexcept;   // slope 1
BiquadCoefficients design_high_shelf(double f0, double gain_db) noexcept;  // slope 1

inline constexpr double kButterworthQ = 0.70710678118654752;

// Filter frequencies and qualities the engine's processors use.
namespace filters {
inline constexpr std::array<double, 6> kHumNotchHz{50, 60, 100, 120, 150, 180};
inline constexpr double kHumNotchQ = 30.0;
inline constexpr double kPlosiveHighPassHz = 160.0;
inline constexpr double kLowShelfHz = 120.0;
inline constexpr double kMidPeakHz = 1800.0, kMidPeakQ = 0.9;
inline constexpr double kHighShelfHz = 7500.0;
inline constexpr double kDeEssHz = 6700.0, kDeEssQ = 1.7;
inline constexpr double kEnhanceRumbleHz = 75.0;
inline constexpr double kEnhanceBodyHz = 170.0, kEnhanceBodyQ = 0.9;
inline constexpr double kEnhanceBoxHz = 380.0, kEnhanceBoxQ = 1.1;
inline constexpr double kEnhancePresenceHz = 4600.0, kEnhancePresenceQ = 0.8;
inline constexpr double kEnhanceAirHz = 10000.0;
inline constexpr std::array<double, 3> kDereverbCrossoverHz{350, 1400, 5000};
}  // namespace filters

// Transposed direct form II section; one coefficient set, independent left and right states.
class Biquad {
 public:
  Biquad() = default;
  explicit Biquad(const BiquadCoefficients& c) noexcept : c_(c) {}

  // Recomputing coefficients keeps the state.
  void set(const BiquadCoefficients& c) noexcept { c_ = c; }
  const BiquadCoefficients& coefficients() const noexcept { return c_; }
  void reset() noexcept { state_ = {}; }
  // The right channel takes the left one's state, as though it had heard the same sound.
  void mirror_left() noexcept { state_[1] = state_[0]; }

  // One sample through the given channel's state (0 left, 1 right); the output is not flushed.
  double step(double x, int channel) noexcept {
    auto& s = state_[static_cast<std::size_t>(channel & 1)];
    const double xb = x + kDenormalBias;
    const double y = c_.b0 * xb + s[0];
    s[0] = c_.b1 * xb - c_.a1 * y + s[1];
    s[1] = c_.b2 * xb - c_.a2 * y;
    return y;
  }
  // Whole stereo frames in place (a trailing odd value is untouched); inputs are sanitised.
  void process(std::span<float> samples) noexcept;

  // One channel's values through N sections one after another, each value through all of them
  // before the next, exactly as `step` would take them. The states are held in locals for the
  // run, so neighbouring values' work overlaps in the processor.
  template <std::size_t N>
  static void cascade(const std::array<Biquad*, N>& sections, double* x, std::size_t n,
                      int channel) noexcept {
    cascade_tapped<N, N>(sections, x, nullptr, n, channel);
  }
  // The same, where x takes each value after the first K sections and `tail` (when K < N) after
  // all N: one pass where a second chain would read what the first one wrote.
  template <std::size_t N, std::size_t K>
  static void cascade_tapped(const std::array<Biquad*, N>& sections, double* x, double* tail,
                             std::size_t n, int channel) noexcept {
    static_assert(K <= N);
    const std::size_t ch = static_cast<std::size_t>(channel & 1);
    std::array<BiquadCoefficients, N> c;
    std::array<double, N> s0, s1;
    for (std::size_t k = 0; k < N; ++k) {
      c[k] = sections[k]->c_;
      s0[k] = sections[k]->state_[ch][0];
      s1[k] = sections[k]->state_[ch][1];
    }
    for (std::size_t i = 0; i < n; ++i) {
      double v = x[i];
      for (std::size_t k = 0; k < N; ++k) {
        const double xb = v + kDenormalBias;
        const double y = c[k].b0 * xb + s0[k];
        s0[k] = c[k].b1 * xb - c[k].a1 * y + s1[k];
        s1[k] = c[k].b2 * xb - c[k].a2 * y;
        v = y;
        if (k + 1 == K) x[i] = v;
      }
      if constexpr (K < N) tail[i] = v;
    }
    for (std::size_t k = 0; k < N; ++k) {
      sections[k]->state_[ch][0] = s0[k];
      sections[k]->state_[ch][1] = s1[k];
    }
  }
  // Any number of sections into x, and then one more into `tail`: the sections before the
  // last three go as a plain cascade, the rest in one tapped pass.
  static void cascade_tapped(std::span<Biquad* const> sections, Biquad* after, double* x,
                             double* tail, std::size_t n, int channel) noexcept {
    const std::size_t m = std::min<std::size_t>(sections.size(), 3);
    cascade(sections.first(sections.size() - m), x, n, channel);
    const auto s = sections.last(m);
    switch (m) {
      case 0:
        cascade_tapped<1, 0>({after}, x, tail, n, channel);
        break;
      case 1:
        cascade_tapped<2, 1>({s[0], after}, x, tail, n, channel);
        break;
      case 2:
        cascade_tapped<3, 2>({s[0], s[1], after}, x, tail, n, channel);
        break;
      default:
        cascade_tapped<4, 3>({s[0], s[1], s[2], after}, x, tail, n, channel);
        break;
    }
  }
  // Up to any number of sections, in runs of at most four.
  static void cascade(std::span<Biquad* const> sections, double* x, std::size_t n,
                      int channel) noexcept {
    for (std::size_t k = 0; k < sections.size(); k += 4) {
      const auto rest = sections.subspan(k);
      switch (std::min<std::size_t>(rest.size(), 4)) {
        case 1:
          cascade<1>({rest[0]}, x, n, channel);
          break;
        case 2:
          cascade<2>({rest[0], rest[1]}, x, n, channel);
          break;
        case 3:
          cascade<3>({rest[0], rest[1], rest[2]}, x, n, channel);
          break;
        default:
          cascade<4>({rest[0], rest[1], rest[2], rest[3]}, x, n, channel);
          break;
      }
    }
  }

 private:
  friend struct BiquadLanes;
  BiquadCoefficients c_{};
  std::array<std::array<double, 2>, 2> state_{};
};

// Fourth-order crossover branch: the Butterworth section twice, separate states.
class CrossoverBranch {
 public:
  enum class Kind { low, high };
  CrossoverBranch(Kind kind, double f0) noexcept;
  double step(double x, int channel) noexcept {
    return second_.step(first_.step(x, channel), channel);
  }
  void reset() noexcept {
    first_.reset();
    second_.reset();
  }

 private:
  Biquad first_, second_;
};

// Follows the larger channel magnitude: attack above the level, release below.
class EnvelopeFollower {
 public:
  EnvelopeFollower(double attack_tau_s, double release_tau_s) noexcept;
  double step(double x) noexcept {
    level_ += (x - level_) * (x > level_ ? attack_ : release_);
    if (level_ < kFlushBelow) level_ = 0.0;
    return level_;
  }
  double step_frame(float left, float right) noexcept;
  double level() const noexcept { return level_; }
  void reset() noexcept { level_ = 0.0; }

 private:
  double level_ = 0.0, attack_, release_;
};

// Instant rise, exponential decay toward the input.
class PeakHold {
 public:
  explicit PeakHold(double release_tau_s) noexcept : r_(hold_release_factor(release_tau_s)) {}
  double step(double x) noexcept {
    v_ = x > v_ ? x : x + (v_ - x) * r_;
    if (v_ < kFlushBelow) v_ = 0.0;
    return v_;
  }
  double value() const noexcept { return v_; }
  void reset() noexcept { v_ = 0.0; }

 private:
  double v_ = 0.0, r_;
};

// Four-times windowed-sinc estimate of the peaks between samples (three points between frames,
// 5.75, 5.5 and 5.25 frames before the newest); the frames themselves are not part of the result.
class TruePeakInterpolator {
 public:
  static constexpr std::size_t kTaps = 12;
  static constexpr std::size_t kPhases = 3;
  using Taps = std::array<std::array<float, kTaps>, kPhases>;

  TruePeakInterpolator() noexcept;
  float push(float left, float right) noexcept;
  // Whole stereo frames at once: peaks[f] is what push would answer for frame f (bit for bit).
  void push_block(std::span<const float> samples, std::span<float> peaks) noexcept;
  void reset() noexcept { history_ = {}; }
  static const Taps& taps() noexcept;

 private:
  // Twice the history, so the newest 12 values are always one contiguous run.
  std::array<std::array<float, 2 * kTaps>, 2> history_{};
  std::size_t pos_ = 0;
};

}  // namespace qm_engine::dsp
