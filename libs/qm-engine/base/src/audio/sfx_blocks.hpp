#pragma once

// The pieces every synth voice is built from: seeded noise, oscillators, the state-variable
// filter, and the buffer a recipe adds its layers into.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "audio/sfx_synth.hpp"

namespace qm_engine::sfx::blocks {

inline constexpr float kRate = 48000.0f;
inline constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Xorshift, seeded through the golden-ratio multiplier; 0 would stay 0 and becomes 1.
class Noise {
 public:
  Noise(std::uint32_t seed, std::uint32_t key) : state_((seed ^ key) * 2654435761u) {
    if (state_ == 0) state_ = 1;
  }
  // Uniform in [0, 1).
  float uniform() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return float(state_ >> 8) * 0x1p-24f;
  }
  // Uniform in [-1, 1).
  float white() { return 2.0f * uniform() - 1.0f; }

 private:
  std::uint32_t state_;
};

// The 2 ms fade-in at the start of a layer.
inline float attack(float tau) { return std::min(tau / 0.002f, 1.0f); }

// A phase in cycles that advances before each sample; kept within one cycle so long sounds
// keep their pitch.
class Phase {
 public:
  float advance(float hz) {
    phase_ += hz / kRate;
    phase_ -= std::floor(phase_);
    return kTwoPi * phase_;
  }

 private:
  float phase_ = 0;
};

// Sine oscillator.
class Osc {
 public:
  float next(float hz) { return std::sin(phase_.advance(hz)); }

 private:
  Phase phase_;
};

// Three odd harmonics: a square with its corners rounded off.
class SoftSquare {
 public:
  float next(float hz) {
    const float th = phase_.advance(hz);
    return 0.75f * (std::sin(th) + std::sin(3 * th) / 3 + std::sin(5 * th) / 5);
  }

 private:
  Phase phase_;
};

// Chamberlin state-variable filter; centre limited to 8 kHz and the coefficient to what
// stays stable at the given Q.
struct Svf {
  float low = 0, band = 0, high = 0;
  void step(float x, float fc, float q) {
    float f = 2 * std::sin(std::numbers::pi_v<float> * std::min(fc, 8000.0f) / kRate);
    f = std::max(std::min(f, 0.9f * (2 - 1 / q)), 0.0f);
    low += f * band;
    high = x - low - band / q;
    band += f * high;
  }
};

// What a recipe renders into: interleaved stereo, n frames of d seconds, at pitch p.
struct Canvas {
  std::vector<float>& buf;
  std::size_t n;
  float d, p;
  std::uint32_t seed;
  Noise& noise;  // the main stream

  void add(std::size_t i, float s) {
    buf[2 * i] += s;
    buf[2 * i + 1] += s;
  }
  void add(std::size_t i, float left, float right) {
    buf[2 * i] += left;
    buf[2 * i + 1] += right;
  }
  // The frames of a layer starting at `start` and lasting `length` frames, cut at the end;
  // calls body(frame, seconds into the layer).
  template <class F>
  void layer(std::size_t start, std::size_t length, F&& body) {
    for (std::size_t j = 0; j < length && start + j < n; ++j) body(start + j, float(j) / kRate);
  }
  static float time(std::size_t i) { return float(i) / kRate; }
  // Start frame of a time in seconds, truncated.
  static std::size_t frame_at(float seconds) {
    const float f = seconds * kRate;
    return f > 0 ? std::size_t(f) : 0;
  }
};

inline constexpr std::size_t kToEnd = ~std::size_t(0);

// The recipes; false when the voice is not theirs.
bool render_tone(SynthVoice voice, Canvas& c);
bool render_noise(SynthVoice voice, Canvas& c);

}  // namespace qm_engine::sfx::blocks
