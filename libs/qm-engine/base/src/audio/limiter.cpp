/*
 * Holds interleaved stereo under a ceiling by lowering the gain before a peak comes out. process()
 * turns sample and between-sample peaks into a wanted gain, takes its minimum over a sliding
 * window, lets it recover gradually, averages it and applies it to audio held back in a delay
 * line. State carries over between calls, so successive blocks form one stream until reset().
 */
#include "qm/engine/audio/limiter.hpp"

#include <algorithm>
#include <cmath>

namespace qm_engine::dsp {

Limiter::Limiter(float ceiling_db) noexcept {
  // A ceiling that is not finite becomes -1 dB, and others are held to -60..0 dB; -20 dB gives a
  // linear 0.1.
  const float db = std::isfinite(ceiling_db) ? std::clamp(ceiling_db, -60.0f, 0.0f) : -1.0f;
  ceiling_f_ = std::pow(10.0f, db / 20.0f);
  ceiling_ = ceiling_f_;
  aim_ = ceiling_ * std::pow(10.0, -kHeadroomDb / 20.0);
  reset();
}

void Limiter::reset() noexcept {
  delay_.fill(0.0f);
  delay_pos_ = 0;
  min_head_ = min_len_ = 0;
  counter_ = 0;
  smoothed_ = 1.0;
  average_.fill(1.0);
  average_pos_ = 0;
  average_sum_ = static_cast<double>(kAverage);
  applied_ = 1.0;
  true_peak_.reset();
}

double Limiter::reduction_db() const noexcept {
  return std::max(0.0, -20.0 * std::log10(std::max(applied_, 1e-6)));
}

void Limiter::process(std::span<float> samples) noexcept {
  // The peaks between samples of a run of frames are worked out together before the gain
  // follows them frame by frame.
  constexpr std::size_t kRun = 64;
  const std::size_t frames = samples.size() / 2;
  std::array<float, 2 * kRun> in;
  std::array<float, kRun> between;
  for (std::size_t f = 0; f < frames; ++f) {
    const std::size_t i = f % kRun;
    if (i == 0) {
      const std::size_t m = std::min(kRun, frames - f);
      for (std::size_t j = 0; j < 2 * m; ++j) in[j] = sanitize(samples[2 * f + j]);
      true_peak_.push_block(std::span<const float>(in).first(2 * m),
                            std::span<float>(between).first(m));
    }
    const float left = in[2 * i];
    const float right = in[2 * i + 1];
    const double peak =
        std::max({static_cast<double>(std::abs(left)), static_cast<double>(std::abs(right)),
                  static_cast<double>(between[i])});
    // With an aim of 0.8, a peak of 1.6 asks for a gain of 0.5.
    const double target = peak > aim_ ? aim_ / peak : 1.0;

    // Monotonic queue: the minimum target of this frame and the 240 before it.
    while (min_len_ > 0) {
      const std::size_t newest = (min_head_ + min_len_ - 1) % kWindow;
      // Older entries at or above the new target can no longer be the minimum, so they go. Targets
      // then rise strictly from head to tail, with the smallest at the head.
      if (min_gain_[newest] < target) break;
      --min_len_;
    }
    // One entry is added per frame, so at most one expires per frame and an equality test on the
    // head is enough.
    if (min_len_ > 0 && min_at_[min_head_] + kWindow == counter_) {
      min_head_ = (min_head_ + 1) % kWindow;
      --min_len_;
    }
    const std::size_t slot = (min_head_ + min_len_) % kWindow;
    min_gain_[slot] = target;
    min_at_[slot] = counter_;
    ++min_len_;
    ++counter_;
    const double m = min_gain_[min_head_];

    if (m < smoothed_) {
      smoothed_ = m;
    } else {
      smoothed_ += (m - smoothed_) * release_;
      // The exponential recovery would only creep towards 1, so it is snapped there.
      if (m >= 1.0 && smoothed_ > 0.999999999) smoothed_ = 1.0;
    }

    average_sum_ += smoothed_ - average_[average_pos_];
    average_[average_pos_] = smoothed_;
    average_pos_ = (average_pos_ + 1) % kAverage;
    // Once per lap the sum is rebuilt, so rounding errors of the running update cannot pile up.
    if (average_pos_ == 0) {
      average_sum_ = 0.0;
      for (double g : average_) average_sum_ += g;
    }
    applied_ = std::min(average_sum_ / static_cast<double>(kAverage), 1.0);

    const float out_left = delay_[2 * delay_pos_];
    const float out_right = delay_[2 * delay_pos_ + 1];
    delay_[2 * delay_pos_] = left;
    delay_[2 * delay_pos_ + 1] = right;
    delay_pos_ = (delay_pos_ + 1) % kDelay;

    samples[2 * f] = std::clamp(static_cast<float>(out_left * applied_), -ceiling_f_, ceiling_f_);
    samples[2 * f + 1] =
        std::clamp(static_cast<float>(out_right * applied_), -ceiling_f_, ceiling_f_);
  }
}

}  // namespace qm_engine::dsp
