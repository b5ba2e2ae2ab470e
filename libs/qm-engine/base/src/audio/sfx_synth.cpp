/*
 * Renders a sound request to interleaved stereo samples. synthesize settles length, pitch and
 * frame count, then passes a zeroed buffer and a seeded noise source to the tonal voices and, if
 * they decline, to the noise voices. finish then levels the raw recipe, runs warmth and room over
 * it in place, sets the loudness and fades the end. The order matters: the soft clip in warmth
 * needs a known input level, and the final level must count what the room adds.
 */
#include "audio/sfx_synth.hpp"

#include "audio/sfx_blocks.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qm_engine::sfx {

namespace {

using blocks::kRate;

float peak_of(const std::vector<float>& buf) {
  float peak = 0;
  for (const float v : buf)
    if (!std::isnan(v)) peak = std::max(peak, std::abs(v));
  return peak;
}

void scale(std::vector<float>& buf, float g) {
  for (float& v : buf) v *= g;
}

// A 40 Hz DC blocker, three one-pole low-passes and a soft clip, channel by channel.
void warmth(std::vector<float>& buf, std::size_t n, bool long_sound) {
  // A larger c follows the input faster and so keeps more treble: sounds of 0.2 s and up stay
  // brighter than short ones.
  const float c = long_sound ? 0.57294738f : 0.46651190f;
  for (std::size_t ch = 0; ch < 2; ++ch) {
    float y = 0, x_prev = 0, z1 = 0, z2 = 0, z3 = 0;
    for (std::size_t i = 0; i < n; ++i) {
      float& v = buf[2 * i + ch];
      y = 0.99477768f * (y + v - x_prev);
      x_prev = v;
      z1 += c * (y - z1);
      z2 += c * (z1 - z2);
      z3 += c * (z2 - z3);
      // Small values pass almost unchanged, and the result stays within 1 / 1.3, about 0.77.
      v = std::tanh(1.3f * z3) / 1.3f;
    }
  }
}

// Four combs and two all-passes per channel, the right channel's lines a little longer.
void room(std::vector<float>& buf, std::size_t n, float wet) {
  constexpr std::array<std::uint64_t, 4> combs{1116, 1188, 1277, 1356};
  constexpr std::array<std::uint64_t, 2> allpasses{556, 441};
  // The tunings are lengths at 44.1 kHz: 1116 becomes 1214 samples on the left and, with the
  // spread of 23, 1239 on the right.
  constexpr float kRate = 1.0884354f;  // 48000 / 44100
  std::vector<float> r(n);
  for (std::size_t ch = 0; ch < 2; ++ch) {
    const std::uint64_t spread = ch == 0 ? 0 : 23;
    auto comb = comb_lines(combs, spread, kRate);
    auto ap = allpass_lines(allpasses, spread, kRate);
    for (std::size_t i = 0; i < n; ++i) {
      const float input = 0.2f * buf[2 * i + ch];
      float sum = 0;
      for (auto& line : comb) {
        const float o = line.samples[line.position];
        // The two weights add up to 1, so the loop's gain is 0.74 at most and the echoes die away.
        line.store = 0.7f * o + 0.3f * line.store;
        line.samples[line.position] = input + 0.74f * line.store;
        line.position = (line.position + 1) % line.samples.size();
        sum += o;
      }
      for (auto& line : ap) {
        const float b = line.samples[line.position];
        line.samples[line.position] = sum + 0.5f * b;
        sum = b - sum;
        line.position = (line.position + 1) % line.samples.size();
      }
      r[i] = sum;
    }
    for (std::size_t i = 0; i < n; ++i) {
      float& v = buf[2 * i + ch];
      v = v * (1 - wet) + 3 * wet * r[i];
    }
  }
}

void finish(std::vector<float>& buf, std::size_t n, float d) {
  if (const float peak = peak_of(buf); peak > 0.000001f) scale(buf, 0.7f / peak);
  warmth(buf, n, d >= 0.2f);
  room(buf, n, d >= 0.2f ? 0.14f : 0.07f);
  double sum = 0;
  for (const float v : buf) sum += double(v * v);
  const float rms = float(std::sqrt(sum / double(std::max<std::size_t>(buf.size(), 1))));
  const float peak = peak_of(buf);
  // The smaller gain wins: with an RMS of 0.05 and a peak of 0.4 the choice is between 2 and 1.25,
  // so the peak limit decides. A silent buffer skips this, as it would divide by zero.
  if (rms > 0.000001f && peak > 0.000001f) scale(buf, std::min(0.1f / rms, 0.5f / peak));
  const std::size_t fade = std::min<std::size_t>(n, 144);
  // k counts back from the end: the last frame is multiplied by 0, the 144th from the end by
  // 143/144.
  for (std::size_t k = 0; k < fade; ++k) {
    const std::size_t i = n - 1 - k;
    buf[2 * i] *= float(k) / 144.0f;
    buf[2 * i + 1] *= float(k) / 144.0f;
  }
}

std::vector<ReverbLine> reverb_lines(std::span<const std::uint64_t> tunings, std::uint64_t spread,
                                     float rate) {
  std::vector<ReverbLine> out;
  out.reserve(tunings.size());
  for (const std::uint64_t t : tunings) {
    const float want = std::floor(float(t + spread) * rate);
    // Converting a float outside the integer's range is undefined, so zero, negative and NaN give
    // an empty line and huge values the largest integer.
    const std::uint64_t length = !(want > 0)                       ? 0
                                 : want >= 18446744073709551615.0f ? UINT64_MAX
                                                                   : std::uint64_t(want);
    out.push_back({std::vector<float>(length, 0.0f), 0, 0});
  }
  return out;
}

}  // namespace

std::vector<ReverbLine> comb_lines(std::span<const std::uint64_t> tunings, std::uint64_t spread,
                                   float rate) {
  return reverb_lines(tunings, spread, rate);
}
std::vector<ReverbLine> allpass_lines(std::span<const std::uint64_t> tunings, std::uint64_t spread,
                                      float rate) {
  return reverb_lines(tunings, spread, rate);
}

float default_duration(SynthVoice voice) {
  // Milliseconds in the voice table, so exactly the nearest float to the length in seconds.
  return float(builtin::default_ms(std::uint8_t(voice))) / 1000.0f;
}

std::optional<SynthVoice> parse_voice(std::string_view name) {
  if (auto voice = builtin::parse_voice(name)) return SynthVoice(*voice);
  return std::nullopt;
}

std::vector<float> synthesize(const SynthRequest& request) {
  float d = request.duration ? *request.duration : default_duration(request.voice);
  // The argument order matters: std::max and std::min return their first argument when the
  // comparison fails, which is what lets a NaN through.
  d = std::min(std::max(d, 0.02f), 30.0f);  // a length that is not a number stays one
  const float frames = d * kRate;
  const std::size_t n = std::isnan(frames) ? 0 : std::size_t(frames);
  // A pitch that is not a number plays the voice as designed.
  const float p = std::isnan(request.pitch) ? 1.0f : std::clamp(request.pitch, 0.25f, 4.0f);
  std::vector<float> buf(2 * n, 0.0f);
  if (n == 0) return buf;
  blocks::Noise noise(request.seed, 0);
  blocks::Canvas canvas{buf, n, d, p, request.seed, noise};
  // render_tone returns false before it draws or takes any noise, so render_noise starts on zeros.
  if (!blocks::render_tone(request.voice, canvas)) blocks::render_noise(request.voice, canvas);
  finish(buf, n, d);
  return buf;
}

}  // namespace qm_engine::sfx
