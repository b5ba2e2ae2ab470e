/*
 * Low-passes and amplifies a stereo stream, then limits it. process_in_place() leaves the
 * limiter's delay in the output, while process_block() cuts the delayed start away and flush()
 * fetches the end still held. A run of process_block() calls therefore finishes with flush(),
 * which also resets for the next stream.
 */
#include "qm/engine/audio/master_limiter.hpp"

#include <algorithm>
#include <cmath>

namespace qm_engine::audio {

namespace {

// Second-order Butterworth low-pass at a third of the sample rate (16 kHz at 48 kHz): what is
// left above it only adds peaks between samples, not loudness.
constexpr double kB0 = 0.4651530771650465, kB1 = 0.930306154330093, kB2 = 0.4651530771650465;
constexpr double kA1 = 0.6202041028867286, kA2 = 0.24040820577345756;

// Only the upper bound is set here; the core limiter applies the lower one itself.
float ceiling_of(float db) noexcept { return std::isfinite(db) ? std::min(db, 0.0f) : -1.0f; }

}  // namespace

MasterLimiter::MasterLimiter(float ceiling_db, float gain) noexcept
    : core_(ceiling_of(ceiling_db)), gain_(gain), ceiling_db_(ceiling_of(ceiling_db)) {}

void MasterLimiter::reset() noexcept {
  core_.reset();
  lowpass_ = {};
  to_drop_ = kLookahead;
}

void MasterLimiter::process_in_place(std::span<float> samples) noexcept {
  const std::size_t n = samples.size() & ~std::size_t{1};
  for (std::size_t i = 0; i < n; ++i) {
    // Even indices are left and odd ones right, each with its own filter history.
    History& h = lowpass_[i & 1];
    const double x = dsp::sanitize(samples[i]);
    const double y = kB0 * x + kB1 * h.x1 + kB2 * h.x2 - kA1 * h.y1 - kA2 * h.y2;
    h.x2 = h.x1;
    h.x1 = x;
    h.y2 = h.y1;
    h.y1 = dsp::flush(y);
    samples[i] = static_cast<float>(y) * gain_;
  }
  core_.process(samples.first(n));
}

void MasterLimiter::process_block(std::vector<float>& samples) {
  process_in_place(samples);
  // With 100 frames still to drop, a block of 64 comes back empty and 36 remain.
  const std::size_t k = std::min(to_drop_, samples.size() / 2);
  samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(2 * k));
  to_drop_ -= k;
}

std::vector<float> MasterLimiter::flush() {
  // Once the start is fully dropped, this feeds kLookahead silent frames to push out the held
  // sound, straight into the core without the low-pass.
  std::vector<float> held(2 * (kLookahead - to_drop_), 0.0f);
  core_.process(held);
  reset();
  return held;
}

}  // namespace qm_engine::audio
