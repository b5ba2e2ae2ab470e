/*
 * Adds a room effect to interleaved stereo sound. Both channels are summed into one input, which
 * runs through eight parallel comb delays and then four allpass delays in series, with separate
 * lines for left and right. The delay lines keep their content between calls, so a tail carries
 * over from block to block, and one object should serve one continuous stream.
 */
#include "qm/engine/audio/reverb.hpp"

#include <algorithm>
#include <cmath>

namespace qm_engine::audio {

namespace {

// The classic tunings at 44.1 kHz scaled to 48 kHz; the right channel is 25 frames longer.
constexpr std::array<std::size_t, 8> kCombs{1215, 1293, 1390, 1476, 1548, 1623, 1695, 1760};
constexpr std::array<std::size_t, 4> kAllpasses{605, 480, 371, 245};
constexpr std::size_t kSpread = 25;
constexpr float kInputGain = 0.015f;
constexpr float kWetScale = 2.5f;

struct Tuning {
  float feedback, damping;
};
Tuning tuning(qm_core::model::sound::SpaceKind kind) {
  using qm_core::model::sound::SpaceKind;
  switch (kind) {
    case SpaceKind::Hall:
      return {0.93f, 0.30f};
    case SpaceKind::Plate:
      return {0.86f, 0.12f};
    case SpaceKind::Room:
      break;
  }
  return {0.74f, 0.45f};
}

}  // namespace

double Reverb::decay_seconds(qm_core::model::sound::SpaceKind kind) noexcept {
  double mean = 0;
  for (std::size_t d : kCombs) mean += static_cast<double>(d) + kSpread / 2.0;
  mean /= static_cast<double>(kCombs.size());
  return -3.0 * mean / (48000.0 * std::log10(tuning(kind).feedback));
}

Reverb::Reverb(qm_core::model::sound::SpaceKind kind) : kind_(kind) {
  const Tuning t = tuning(kind);
  feedback_ = t.feedback;
  damping_ = t.damping;
  for (std::size_t i = 0; i < kCombs.size(); ++i) {
    combs_left_[i].data.assign(kCombs[i], 0.0f);
    combs_right_[i].data.assign(kCombs[i] + kSpread, 0.0f);
  }
  for (std::size_t i = 0; i < kAllpasses.size(); ++i) {
    allpasses_left_[i].data.assign(kAllpasses[i], 0.0f);
    allpasses_right_[i].data.assign(kAllpasses[i] + kSpread, 0.0f);
  }
}

float Reverb::network(std::array<Line, 8>& combs, std::array<Line, 4>& allpasses,
                      float input) noexcept {
  float sum = 0;
  for (Line& c : combs) {
    const float out = c.data[c.index];
    // A one-pole low-pass inside the feedback loop: higher damping makes high tones die away
    // sooner than low ones.
    c.store = c.store * damping_ + out * (1 - damping_);
    c.data[c.index] = c.store * feedback_ + input;
    if (++c.index == c.data.size()) c.index = 0;
    sum += out;
  }
  float x = sum;
  for (Line& a : allpasses) {
    const float b = a.data[a.index];
    a.data[a.index] = b * 0.5f + x;
    x = b - x;
    if (++a.index == a.data.size()) a.index = 0;
  }
  return std::isfinite(x) ? x : 0.0f;
}

void Reverb::process(std::span<float> samples, float mix) noexcept {
  const float wet = std::clamp(std::isnan(mix) ? 0.0f : mix, 0.0f, 1.0f) * kWetScale;
  // With a mix of zero or NaN the delay lines stand still, so an old tail resumes when the mix
  // rises again.
  if (wet <= 0 || samples.size() < 2) return;
  for (std::size_t f = 0; f + 1 < samples.size(); f += 2) {
    // The input is taken before either sample is changed, so the left channel's effect doesn't
    // leak into the right.
    const float input = (samples[f] + samples[f + 1]) * kInputGain;
    samples[f] += network(combs_left_, allpasses_left_, input) * wet;
    samples[f + 1] += network(combs_right_, allpasses_right_, input) * wet;
  }
}

}  // namespace qm_engine::audio
