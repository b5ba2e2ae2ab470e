/*
 * Synthesises short interface sounds as interleaved stereo floats at 48 kHz. synthesize() settles
 * length and pitch, click_recipe() writes a decaying sine with noise at its onset, and finish()
 * levels the buffer, colours it with warmth() and room(), levels it again and fades its end. The
 * noise starts from the request's seed, so equal requests give equal samples. The presets are a
 * separate fixed table, searched by a normalised name.
 */
#include "audio/sfx_synth.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "qm/core/text/utf8.hpp"

namespace qm_engine::sfx {

namespace {

constexpr float kRate = 48000.0f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Xorshift, seeded through the golden-ratio multiplier; 0 would stay 0 and becomes 1.
class Noise {
 public:
  Noise(std::uint32_t seed, std::uint32_t key) : state_((seed ^ key) * 2654435761u) {
    if (state_ == 0) state_ = 1;
  }
  float white() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The upper 24 bits fit a float exactly, which keeps the result at or above -1 and just below
    // 1.
    return 2.0f * (float(state_ >> 8) * 0x1p-24f) - 1.0f;
  }

 private:
  std::uint32_t state_;
};

// Adds one mono sample to both channels of an interleaved frame: frame 3 lands at indices 6 and 7.
void add(std::vector<float>& buf, std::size_t frame, float s) {
  buf[2 * frame] += s;
  buf[2 * frame + 1] += s;
}

// Clicks and ticks: a short sine ping over 3 ms of noise, decaying.
void click_recipe(std::vector<float>& buf, std::size_t n, float freq, float decay, float p,
                  Noise& noise) {
  for (std::size_t i = 0; i < n; ++i) {
    const float t = float(i) / kRate;
    // The burst covers frames 0 to 143. Pitch moves only the sine, not the burst or the decay.
    const float burst = t < 0.003f ? 0.6f * noise.white() : 0.0f;
    add(buf, i, std::exp(-decay * t) * (0.8f * std::sin(kTwoPi * freq * p * t) + burst));
  }
}

// NaN samples are skipped, so they can't spoil the gain worked out from the peak.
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
  // The larger step follows its input more closely, so long sounds keep more treble than short
  // ones.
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
      // Quiet samples pass almost unchanged, while loud ones bend towards a limit of 1 / 1.3,
      // about 0.77.
      v = std::tanh(1.3f * z3) / 1.3f;
    }
  }
}

// Four combs and two all-passes per channel, the right channel's lines a little longer.
void room(std::vector<float>& buf, std::size_t n, float wet) {
  constexpr std::array<std::size_t, 4> combs{1116, 1188, 1277, 1356};
  constexpr std::array<std::size_t, 2> allpasses{556, 441};
  std::vector<float> r(n);
  for (std::size_t ch = 0; ch < 2; ++ch) {
    const std::size_t spread = ch == 0 ? 0 : 23;
    auto length = [&](std::size_t base) {
      // The cast drops the fraction: base 1116 gives a line of 1214 samples on the left and, with
      // the spread of 23, 1239 on the right. The differing lengths make the two channels' echoes
      // differ.
      return std::size_t(float(base + spread) * 1.0884354f);
    };
    std::array<std::vector<float>, 4> comb_lines;
    std::array<std::size_t, 4> comb_pos{};
    std::array<float, 4> store{};
    for (std::size_t k = 0; k < 4; ++k) comb_lines[k].assign(length(combs[k]), 0.0f);
    std::array<std::vector<float>, 2> ap_lines;
    std::array<std::size_t, 2> ap_pos{};
    for (std::size_t k = 0; k < 2; ++k) ap_lines[k].assign(length(allpasses[k]), 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
      const float input = 0.2f * buf[2 * i + ch];
      float sum = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        auto& line = comb_lines[k];
        const float o = line[comb_pos[k]];
        // The feedback is smoothed before it returns, so high tones die first. Its gain of 0.74 is
        // below 1, which makes the echoes fade out instead of building up.
        store[k] = 0.7f * o + 0.3f * store[k];
        line[comb_pos[k]] = input + 0.74f * store[k];
        comb_pos[k] = (comb_pos[k] + 1) % line.size();
        sum += o;
      }
      for (std::size_t k = 0; k < 2; ++k) {
        auto& line = ap_lines[k];
        const float b = line[ap_pos[k]];
        line[ap_pos[k]] = sum + 0.5f * b;
        sum = b - sum;
        ap_pos[k] = (ap_pos[k] + 1) % line.size();
      }
      r[i] = sum;
    }
    for (std::size_t i = 0; i < n; ++i) {
      float& v = buf[2 * i + ch];
      // At wet 0.14 the result is 0.86 of the dry sample plus 0.42 of the room's.
      v = v * (1 - wet) + 3 * wet * r[i];
    }
  }
}

// The order matters: the first levelling brings the peak to 0.7, so the soft clip in warmth() is
// driven equally hard whatever the recipe's level, and the second one makes up for what warmth()
// and room() did to the loudness.
void finish(std::vector<float>& buf, std::size_t n, float d) {
  if (const float peak = peak_of(buf); peak > 0.000001f) scale(buf, 0.7f / peak);
  warmth(buf, n, d >= 0.2f);
  room(buf, n, d >= 0.2f ? 0.14f : 0.07f);
  double sum = 0;
  for (const float v : buf) sum += double(v * v);
  const float rms = float(std::sqrt(sum / double(std::max<std::size_t>(buf.size(), 1))));
  const float peak = peak_of(buf);
  // The smaller gain wins: the RMS goes to 0.1 unless that would lift the peak above 0.5. With an
  // RMS of 0.05 and a peak of 0.4 the gains are 2 and 1.25, so 1.25 is used.
  if (rms > 0.000001f && peak > 0.000001f) scale(buf, std::min(0.1f / rms, 0.5f / peak));
  const std::size_t fade = std::min<std::size_t>(n, 144);
  for (std::size_t k = 0; k < fade; ++k) {
    // Counts back from the end: the last frame is multiplied by 0 and the one 143 frames earlier
    // by 143/144, so the sound ends without a step.
    const std::size_t i = n - 1 - k;
    buf[2 * i] *= float(k) / 144.0f;
    buf[2 * i + 1] *= float(k) / 144.0f;
  }
}

constexpr SoundPreset kPresets[] = {
    {"soft_tap", "Soft tap", "ui", SynthVoice::click, 0.8f, std::nullopt},
    {"mouse_click", "Mouse click", "ui", SynthVoice::click, 1.0f, std::nullopt},
    {"heavy_click", "Heavy click", "ui", SynthVoice::click, 0.65f, std::nullopt},
    {"tab_snap", "Tab snap", "ui", SynthVoice::tick, 0.85f, std::nullopt},
    {"progress_tick", "Progress tick", "ui", SynthVoice::tick, 1.0f, std::nullopt},
    {"copy_snap", "Copy snap", "ui", SynthVoice::click, 1.3f, std::nullopt},
};

}  // namespace

float default_duration(SynthVoice voice) { return voice == SynthVoice::tick ? 0.05f : 0.06f; }

std::vector<float> synthesize(const SynthRequest& request) {
  float d = request.duration ? *request.duration : default_duration(request.voice);
  d = std::min(std::max(d, 0.02f), 30.0f);  // a length that is not a number stays one
  const float frames = d * kRate;
  // Converting NaN to an integer is undefined, so such a length becomes zero frames and the buffer
  // returned is empty.
  const std::size_t n = std::isnan(frames) ? 0 : std::size_t(frames);
  // A pitch that is not a number plays the voice as designed.
  const float p = std::isnan(request.pitch) ? 1.0f : std::clamp(request.pitch, 0.25f, 4.0f);
  std::vector<float> buf(2 * n, 0.0f);
  if (n == 0) return buf;
  Noise noise(request.seed, 0);
  if (request.voice == SynthVoice::tick)
    click_recipe(buf, n, 3600, 260, p, noise);
  else
    click_recipe(buf, n, 2000, 160, p, noise);
  finish(buf, n, d);
  return buf;
}

std::span<const SoundPreset> presets() { return kPresets; }

// Only ASCII letters are lowered, and spaces and hyphens become underscores, so " Mouse-Click "
// finds "mouse_click". Names in the table must have that form to be found. The pointer refers to
// the static table, and is null when nothing matches.
const SoundPreset* find_preset(std::string_view name) {
  std::string key(qm_core::text::utf8::trim_white_space(name));
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c == ' ' || c == '-') c = '_';
  }
  for (const auto& p : kPresets)
    if (p.name == key) return &p;
  return nullptr;
}

}  // namespace qm_engine::sfx
