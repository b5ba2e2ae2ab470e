#include "qm/engine/audio/voice_character.hpp"

#include <bit>
#include <cstdint>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace qm_engine::audio {

namespace {

using qm_core::model::sound::VoiceCharacter;

constexpr std::size_t kPitchRing = 3844;
constexpr float kPitchWindow = 1920.0f;  // 40 ms grains
constexpr std::size_t kEchoFloats = 28800;  // 300 ms of stereo
constexpr std::size_t kCombFloats = 576;  // 6 ms of stereo
constexpr double kRingStep = 0.0071994835;  // 55 Hz at 48 kHz

// Into 0..1; a phase moves by less than one a step.
float wrap_unit(float v) {
  if (v >= 1.0f) return v - 1.0f;
  return v < 0 ? v + 1.0f : v;
}

// cos(2πp) for p in 0..1 to within 10⁻⁷, without a library call or a branch: the turn is
// folded to a quarter either side of ¼, where −sin is an odd series of six terms.
float cos_turn(float p) {
  const float t = 0.5f - std::abs(p - 0.5f);
  const float u = (t - 0.25f) * (2 * std::numbers::pi_v<float>);
  const float u2 = u * u;
  const float sine =
      u * (1.0f + u2 * (-1.0f / 6 +
                        u2 * (1.0f / 120 + u2 * (-1.0f / 5040 +
                                                 u2 * (1.0f / 362880 + u2 * (-1.0f / 39916800))))));
  return -sine;
}

}  // namespace

float VoiceCharacterFx::Section::step(float x) noexcept {
  const float y = b0 * x + s1;
  s1 = s2 + b1 * x - a1 * y;
  s2 = b2 * x - a2 * y;
  return y;
}

VoiceCharacterFx::VoiceCharacterFx(VoiceCharacter character) : character_(character) {
  for (auto& line : pitch_lines_) line.ring.assign(kPitchRing, 0.0f);
  echo_.assign(kEchoFloats, 0.0f);
  for (auto& channel : band_) {
    channel[0] = {0.9459769f, -1.8919537f, 0.9459769f, -1.8890331f,
                  0.8948744f};  // 600 Hz high-pass
    channel[1] = {0.0335718f, 0.0671436f, 0.0335718f, -1.4189826f, 0.5532699f};  // 3.2 kHz low-pass
  }
}

float VoiceCharacterFx::semitones(VoiceCharacter character) noexcept {
  switch (character) {
    case VoiceCharacter::Deep:
      return -4;
    case VoiceCharacter::High:
      return 4;
    case VoiceCharacter::Chipmunk:
      return 9;
    case VoiceCharacter::Monster:
      return -8;
    default:
      return 0;
  }
}

float VoiceCharacterFx::shift(PitchLine& line, float x, float step) noexcept {
  line.ring[line.write] = x;
  if (++line.write == kPitchRing) line.write = 0;
  line.phase = wrap_unit(line.phase + step);
  const float second = line.phase >= 0.5f ? line.phase - 0.5f : line.phase + 0.5f;
  const auto tap = [&](float phase) {
    float p = static_cast<float>(line.write) - (phase * kPitchWindow + 1.0f);
    if (p < 0) p += static_cast<float>(kPitchRing);
    // Through a 32-bit integer: the position is below 3844, and the conversion is one
    // instruction where an unsigned 64-bit one is several.
    const auto i = std::min(static_cast<std::size_t>(static_cast<std::int32_t>(p)), kPitchRing - 1);
    const float u = p - static_cast<float>(i);
    const float a = line.ring[i], b = line.ring[i + 1 == kPitchRing ? 0 : i + 1];
    return a + (b - a) * u;
  };
  return tap(line.phase) * line.window + tap(second) * (1 - line.window);
}

void VoiceCharacterFx::pitch(std::span<float> samples, float amount) noexcept {
  const float ratio = std::pow(2.0f, amount * semitones(character_) / 12.0f);
  const float step = (1.0f - ratio) / kPitchWindow;
  auto& [left, right] = pitch_lines_;
  constexpr std::size_t kRun = 256;
  const std::size_t frames = samples.size() / 2;
  std::array<float, kRun> phases{}, windows;
  for (std::size_t at = 0; at < frames; at += kRun) {
    const std::size_t n = std::min(kRun, frames - at);
    float* f = samples.data() + 2 * at;
    // Both lines move in step; sin²(πp) and sin²(π(p + ½)) are (1 ∓ cos 2πp) / 2, so one
    // cosine a frame serves both windows of both channels. The run's phases come first, then
    // their cosines all together (over the whole run: a fixed count the compiler takes
    // several at a time).
    float phase = left.phase;
    for (std::size_t i = 0; i < n; ++i) phases[i] = phase = wrap_unit(phase + step);
    for (std::size_t i = 0; i < kRun; ++i) windows[i] = (1 - cos_turn(phases[i])) * 0.5f;
    for (std::size_t i = 0; i < n; ++i) {
      float& l = f[2 * i];
      float& r = f[2 * i + 1];
      if (pitch_mirrored_ && std::bit_cast<std::uint32_t>(l) == std::bit_cast<std::uint32_t>(r)) {
        left.window = windows[i];
        l = r = shift(left, l, step);
        continue;
      }
      if (pitch_mirrored_) {
        right = left;
        pitch_mirrored_ = false;
      }
      left.window = right.window = windows[i];
      l = shift(left, l, step);
      r = shift(right, r, step);
    }
  }
}

void VoiceCharacterFx::robot(std::span<float> samples, float amount) noexcept {
  for (std::size_t f = 0; f + 1 < samples.size(); f += 2) {
    const float s = static_cast<float>(std::sin(ring_phase_));
    for (std::size_t ch = 0; ch < 2; ++ch) {
      const std::size_t w = echo_write_ + ch;
      const float v = echo_[(w + kEchoFloats - kCombFloats) % kEchoFloats] * 0.6f + samples[f + ch];
      echo_[w] = v;
      samples[f + ch] = 1.6f * s * v * amount + (1 - amount) * samples[f + ch];
    }
    echo_write_ = (echo_write_ + 2) % kEchoFloats;
    ring_phase_ = std::fmod(ring_phase_ + kRingStep, 2 * std::numbers::pi);
  }
}

void VoiceCharacterFx::megaphone(std::span<float> samples, float amount) noexcept {
  for (std::size_t f = 0; f + 1 < samples.size(); f += 2)
    for (std::size_t ch = 0; ch < 2; ++ch) {
      const float x = samples[f + ch];
      const float filtered = band_[ch][1].step(band_[ch][0].step(x));
      samples[f + ch] = (1 - amount) * x + amount * 0.6f * std::tanh(4 * filtered);
    }
}

void VoiceCharacterFx::echo(std::span<float> samples, float amount) noexcept {
  for (std::size_t f = 0; f + 1 < samples.size(); f += 2) {
    for (std::size_t ch = 0; ch < 2; ++ch) {
      float& e = echo_[echo_write_ + ch];
      const float held = e;
      e = samples[f + ch] + 0.45f * held;
      samples[f + ch] += amount * 0.5f * held;
    }
    echo_write_ = (echo_write_ + 2) % kEchoFloats;
  }
}

void VoiceCharacterFx::process(std::span<float> samples, float amount) noexcept {
  amount = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
  if (amount <= 0) return;
  switch (character_) {
    case VoiceCharacter::Robot:
      robot(samples, amount);
      break;
    case VoiceCharacter::Megaphone:
      megaphone(samples, amount);
      break;
    case VoiceCharacter::Echo:
      echo(samples, amount);
      break;
    default:
      pitch(samples, amount);
      break;
  }
}

}  // namespace qm_engine::audio
