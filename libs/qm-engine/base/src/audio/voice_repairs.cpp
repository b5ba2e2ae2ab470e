/*
 * Works in place on interleaved stereo samples, in two stages that share no state. Enhancer takes
 * runs of up to kRun frames: take_run cleans and splits them, run_sections filters them through
 * five sections, and level_run applies a slow automatic gain while writing them back. Identical
 * channels are filtered once until they first differ, and process_together pairs two enhancers in
 * vector lanes. Dereverber goes frame by frame, splitting each channel into four bands and turning
 * a band down while its fast envelope lags its slow one. At amount zero both leave the samples and
 * their own state untouched.
 */
#include "qm/engine/audio/voice_repairs.hpp"

#include "qm/engine/audio/dsp_lanes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace qm_engine::audio {

namespace {

namespace f = dsp::filters;
// A mean square, so the matching RMS is its root, 0.004; quieter frames do not steer the leveller.
constexpr double kQuietMeanSquare = 1.6e-5;
constexpr double kTargetRms = 0.1;
constexpr double kTailRatio = 0.7;
constexpr std::uint32_t kTargetEvery = 16;

dsp::CrossoverBranch branch(dsp::CrossoverBranch::Kind kind, std::size_t i) {
  return dsp::CrossoverBranch(kind, f::kDereverbCrossoverHz[i]);
}

}  // namespace

Enhancer::Enhancer() noexcept
    : k_mean_(dsp::smoothing_coefficient(0.3)), k_gain_(dsp::smoothing_coefficient(0.9)) {
  sections_[0].set(dsp::design_highpass(f::kEnhanceRumbleHz, dsp::kButterworthQ));
}

// The gains scale linearly: 0.5 gives 1, -1.5, 1.75 and 1.25. A non-finite amount counts as 0. The
// comparison is with the last amount applied, so tiny steps add up until they pass 1e-6 and the
// sections are redesigned.
void Enhancer::set_amount(float amount) noexcept {
  const double a = std::isfinite(amount) ? std::clamp(static_cast<double>(amount), 0.0, 1.0) : 0.0;
  if (std::abs(a - amount_) < 1e-6) return;
  amount_ = a;
  sections_[1].set(dsp::design_peaking(f::kEnhanceBodyHz, f::kEnhanceBodyQ, 2.0 * a));
  sections_[2].set(dsp::design_peaking(f::kEnhanceBoxHz, f::kEnhanceBoxQ, -3.0 * a));
  sections_[3].set(dsp::design_peaking(f::kEnhancePresenceHz, f::kEnhancePresenceQ, 3.5 * a));
  sections_[4].set(dsp::design_high_shelf(f::kEnhanceAirHz, 2.5 * a));
}

std::size_t Enhancer::take_run(const float* f, std::size_t n, Run& l, Run& r) const noexcept {
  // Equal channels stay equal through the sections while their states are equal: up to the
  // first frame whose channels differ, the left channel's result serves both.
  std::size_t same = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float fl = dsp::sanitize(f[2 * i]), fr = dsp::sanitize(f[2 * i + 1]);
    // Once one frame differs, same stays behind i, so later equal frames no longer count.
    // Comparing bits also tells 0 from -0.
    if (same == i && std::bit_cast<std::uint32_t>(fl) == std::bit_cast<std::uint32_t>(fr)) ++same;
    l[i] = fl;
    r[i] = fr;
  }
  // After parting, the right channel has its own filter state, so even equal input must be
  // filtered twice.
  return mirrored_ ? same : 0;
}

// Call only while mirrored_ is true: until then only the left state has been advanced, and
// afterwards this would overwrite the right channel's own history.
void Enhancer::part_channels() noexcept {
  for (auto& s : sections_) s.mirror_left();
  mirrored_ = false;
}

void Enhancer::run_sections(Run& l, Run& r, std::size_t same, std::size_t n) noexcept {
  const std::array<dsp::Biquad*, 5> all{&sections_[0], &sections_[1], &sections_[2], &sections_[3],
                                        &sections_[4]};
  if (same > 0) {
    dsp::Biquad::cascade<5>(all, l.data(), same, 0);
    std::copy_n(l.begin(), same, r.begin());
  }
  if (same < n) {
    // Must come after the shared prefix and before the rest: with same 10 and n 16, the right
    // channel takes over the left state as it stands after frame 9.
    if (mirrored_) part_channels();
    dsp::Biquad::cascade<5>(all, l.data() + same, n - same, 0);
    dsp::Biquad::cascade<5>(all, r.data() + same, n - same, 1);
  }
}

void Enhancer::level_run(float* f, std::size_t n, const Run& l, const Run& r) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    const double m = (l[i] * l[i] + r[i] * r[i]) / 2;
    // In quiet frames the mean and gain hold, so a pause does not pull the gain up; the held gain
    // is still applied.
    if (m > kQuietMeanSquare) {
      mean_square_ += (m - mean_square_) * k_mean_;
      // The mean moves by a 0.3 s time constant, the gain by 0.9 s: 16 frames (a third of a
      // millisecond) of an older target make no difference to either.
      if (loud_frames_++ % kTargetEvery == 0)
        target_ = std::pow(
            std::clamp(kTargetRms / std::sqrt(std::max(mean_square_, 1e-12)), 0.35, 4.0), amount_);
      gain_ += (target_ - gain_) * k_gain_;
    }
    f[2 * i] = static_cast<float>(l[i] * gain_);
    f[2 * i + 1] = static_cast<float>(r[i] * gain_);
  }
}

void Enhancer::process(std::span<float> samples) noexcept {
  if (amount_ <= 0 || samples.size() < 2) return;
  const std::size_t frames = samples.size() / 2;
  Run l, r;
  for (std::size_t at = 0; at < frames; at += kRun) {
    const std::size_t n = std::min(kRun, frames - at);
    float* f = samples.data() + 2 * at;
    run_sections(l, r, take_run(f, n, l, r), n);
    level_run(f, n, l, r);
  }
}

void Enhancer::process_together(Enhancer& a, std::span<float> x, Enhancer& b,
                                std::span<float> y) noexcept {
  // One object in both lanes would share its filter state, and the lanes need equal frame counts,
  // so these cases run one after the other.
  if (&a == &b || a.amount_ <= 0 || b.amount_ <= 0 || x.size() < 2 ||
      x.size() / 2 != y.size() / 2) {
    a.process(x);
    b.process(y);
    return;
  }
  // Lane 0 is a's, lane 1 b's; each lane has its own sections.
  std::array<std::array<dsp::Biquad*, 5>, 2> all;
  for (std::size_t s = 0; s < 5; ++s) {
    all[0][s] = &a.sections_[s];
    all[1][s] = &b.sections_[s];
  }
  const std::size_t frames = x.size() / 2;
  Run la, ra, lb, rb;
  std::array<dsp::Lanes2, kRun> v;
  // Frames [from, to) of one channel of both through the lanes.
  const auto lanes = [&](Run& pa, Run& pb, std::size_t from, std::size_t to, int channel) {
    for (std::size_t i = from; i < to; ++i) v[i] = dsp::Lanes2{pa[i], pb[i]};
    dsp::BiquadLanes::cascade_tapped<5, 5>(all, v.data() + from, nullptr, to - from, channel);
    for (std::size_t i = from; i < to; ++i) {
      pa[i] = v[i][0];
      pb[i] = v[i][1];
    }
  };
  for (std::size_t at = 0; at < frames; at += kRun) {
    const std::size_t n = std::min(kRun, frames - at);
    float* fa = x.data() + 2 * at;
    float* fb = y.data() + 2 * at;
    const std::size_t same = a.take_run(fa, n, la, ra), same_b = b.take_run(fb, n, lb, rb);
    // Lanes must switch from shared to separate channels at the same frame; otherwise each
    // enhancer filters this run alone, and the next run is tried afresh.
    if (same != same_b) {
      a.run_sections(la, ra, same, n);
      b.run_sections(lb, rb, same_b, n);
    } else {
      if (same > 0) {
        lanes(la, lb, 0, same, 0);
        std::copy_n(la.begin(), same, ra.begin());
        std::copy_n(lb.begin(), same, rb.begin());
      }
      if (same < n) {
        for (Enhancer* e : {&a, &b})
          if (e->mirrored_) e->part_channels();
        lanes(la, lb, same, n, 0);
        lanes(ra, rb, same, n, 1);
      }
    }
    a.level_run(fa, n, la, ra);
    b.level_run(fb, n, lb, rb);
  }
}

// power_ and floor_ are computed from amount_, which must therefore be declared before them.
// Amount 1 gives power 2 and a floor of about 0.126; 0.5 gives 1.25 and about 0.355.
Dereverber::Dereverber(float amount) noexcept
    : amount_(std::isfinite(amount) && amount > 0 ? std::min(static_cast<double>(amount), 1.0)
                                                  : 0.0),
      lows_{branch(dsp::CrossoverBranch::Kind::low, 0), branch(dsp::CrossoverBranch::Kind::low, 1),
            branch(dsp::CrossoverBranch::Kind::low, 2)},
      highs_{branch(dsp::CrossoverBranch::Kind::high, 0),
             branch(dsp::CrossoverBranch::Kind::high, 1),
             branch(dsp::CrossoverBranch::Kind::high, 2)},
      k_attack_(dsp::smoothing_coefficient(0.002)),
      k_fast_release_(dsp::smoothing_coefficient(0.025)),
      k_slow_release_(dsp::smoothing_coefficient(0.4)),
      k_gain_(dsp::smoothing_coefficient(0.008)),
      power_(1.5 * amount_ + 0.5),
      floor_(std::pow(10.0f, static_cast<float>(-18.0 * amount_ / 20.0))) {}

void Dereverber::process(std::span<float> samples) noexcept {
  if (amount_ <= 0) return;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    std::array<std::array<double, 2>, 4> split{};
    for (int ch = 0; ch < 2; ++ch) {
      const double x = dsp::sanitize(samples[i + static_cast<std::size_t>(ch)]);
      double rest = x;
      // Each cut keeps its low part as a band and hands the high part on, so three cuts leave a
      // fourth band in rest.
      for (std::size_t cut = 0; cut < 3; ++cut) {
        const double low = lows_[cut].step(rest, ch);
        const double high = highs_[cut].step(rest, ch);
        split[cut][static_cast<std::size_t>(ch)] = low;
        rest = high;
      }
      split[3][static_cast<std::size_t>(ch)] = rest;
    }
    double left = 0, right = 0;
    for (std::size_t b = 0; b < 4; ++b) {
      Band& band = bands_[b];
      // The louder channel drives one gain for both, which keeps the stereo balance within the
      // band.
      const double x = std::max(std::abs(split[b][0]), std::abs(split[b][1]));
      // Both envelopes rise at the same rate but fall at 0.4 s and 0.025 s, so their ratio drops
      // once a sound stops.
      band.slow =
          dsp::flush(band.slow + (x - band.slow) * (x > band.slow ? k_attack_ : k_slow_release_));
      band.fast =
          dsp::flush(band.fast + (x - band.fast) * (x > band.fast ? k_attack_ : k_fast_release_));
      double target = 1.0;
      if (band.slow > dsp::kFlushBelow) {
        const double q = std::max(0.0, band.fast / band.slow);
        // The curve meets 1 at the threshold, so there is no jump. At amount 1, q 0.35 gives 0.25,
        // while q 0.14 would give 0.04 and is held at the floor. A band with almost no slow
        // envelope skips the division and drifts back to 1.
        if (q <= kTailRatio) target = std::max(std::pow(q / kTailRatio, power_), floor_);
      }
      band.gain += (target - band.gain) * k_gain_;
      left += split[b][0] * band.gain;
      right += split[b][1] * band.gain;
    }
    samples[i] = static_cast<float>(left);
    samples[i + 1] = static_cast<float>(right);
  }
}

}  // namespace qm_engine::audio
