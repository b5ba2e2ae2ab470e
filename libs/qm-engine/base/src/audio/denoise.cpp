#include "qm/engine/audio/denoise.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "qm/engine/audio/reader.hpp"
#include "qm/engine/decode/real_fft.hpp"
#include "audio/sample_steps.hpp"

namespace qm_engine::audio {

namespace {

constexpr std::size_t kWindow = 2 * NoiseSuppressor::kFrame;  // 20 ms, half overlapping
constexpr std::size_t kFft = 1024;
constexpr std::size_t kBins = kFft / 2 + 1;
constexpr std::size_t kAcross = 5;          // bands on each side the floor looks at,
constexpr std::size_t kNear = 2;            // from this far out
constexpr double kSmoothing = 0.85;         // per frame, of each band's power
constexpr double kCreep = 1.004;            // the floor may rise ~1.7 dB a second
constexpr double kFloorBias = 4.0;          // lowest-of-many underestimates the mean power
constexpr double kDecision = 0.98;          // weight of the last frame's clean estimate
constexpr double kLeast = 0.056;            // at most 25 dB of suppression

const std::array<float, kWindow>& root_hann() {
  static const auto w = [] {
    std::array<float, kWindow> a{};
    for (std::size_t i = 0; i < kWindow; ++i)
      a[i] =
          static_cast<float>(std::sin(std::numbers::pi * (static_cast<double>(i) + 0.5) / kWindow));
    return a;
  }();
  return w;
}

}  // namespace

struct NoiseSuppressor::State {
  decode::RealFft fft{kFft, 1.0f / static_cast<float>(kFft)};
  std::array<float, kWindow> history{};
  std::array<float, kFrame> overlap{};
  std::array<float, kFft + 2> time{};
  std::array<decode::SpectrumBin, kBins> spectrum{};
  std::array<double, kBins> smoothed{}, floor{}, last_clean{}, lowest{};
  bool started = false;
};

NoiseSuppressor::NoiseSuppressor() : state_(std::make_unique<State>()) {}
NoiseSuppressor::NoiseSuppressor(NoiseSuppressor&&) noexcept = default;
NoiseSuppressor& NoiseSuppressor::operator=(NoiseSuppressor&&) noexcept = default;
NoiseSuppressor::~NoiseSuppressor() = default;

void NoiseSuppressor::process(std::span<const float, kFrame> in,
                              std::span<float, kFrame> out) noexcept {
  State& s = *state_;
  std::copy(s.history.begin() + kFrame, s.history.end(), s.history.begin());
  for (std::size_t i = 0; i < kFrame; ++i)
    s.history[kFrame + i] = std::isfinite(in[i]) ? in[i] : 0.0f;
  if (!s.fft.ready()) {
    // Without a transform the frame passes through, still one frame late.
    std::copy(s.history.begin(), s.history.begin() + kFrame, out.begin());
    return;
  }
  const auto& w = root_hann();
  s.time.fill(0.0f);
  for (std::size_t i = 0; i < kWindow; ++i) s.time[i] = s.history[i] * w[i];
  s.fft.forward(s.time.data(), s.spectrum.data());

  // Loops over the bands run over an even count (the vector width's multiple the compiler
  // asks for at this optimisation level) and take the last band on its own.
  constexpr std::size_t kEven = kBins & ~std::size_t{1};
  std::array<double, kBins> power;
  const auto power_of = [&](std::size_t k) {
    power[k] =
        double(s.spectrum[k].re) * s.spectrum[k].re + double(s.spectrum[k].im) * s.spectrum[k].im;
  };
  for (std::size_t k = 0; k < kEven; ++k) power_of(k);
  power_of(kBins - 1);
  if (!s.started) s.smoothed = power;
  const auto smooth = [&](std::size_t k) {
    s.smoothed[k] = kSmoothing * s.smoothed[k] + (1 - kSmoothing) * power[k];
  };
  if (s.started) {
    for (std::size_t k = 0; k < kEven; ++k) smooth(k);
    smooth(kBins - 1);
  }
  // The lowest band a little below and a little above, leaving out the band's own neighbours
  // (where a tone's energy spreads); their geometric mean follows a sloping noise spectrum.
  const auto lowest_of = [&](std::size_t a, std::size_t b) {
    return *std::min_element(s.smoothed.begin() + long(a), s.smoothed.begin() + long(b) + 1);
  };
  // The lowest of each run of four bands, read for the runs that lie wholly inside.
  constexpr std::size_t kRun = kAcross - kNear + 1;
  static_assert(kRun == 4);
  // The loops below take values, not references, and no branches in their bodies, so each
  // band's arithmetic overlaps its neighbours'.
  const auto least = [](double a, double b) { return b < a ? b : a; };
  const auto most = [](double a, double b) { return a < b ? b : a; };
  std::array<double, kBins> run{};
  for (std::size_t k = 0; k + kRun <= kBins; ++k)
    run[k] =
        least(least(s.smoothed[k], s.smoothed[k + 1]), least(s.smoothed[k + 2], s.smoothed[k + 3]));
  // The bands inside, and one past them (an even count of steps; the edge loop below writes
  // that band again).
  static_assert((kBins - 2 * kAcross + 1) % 2 == 0);
  for (std::size_t k = kAcross; k < kBins - kAcross + 1; ++k)
    s.lowest[k] = std::sqrt(run[k - kAcross] * run[k + kNear]);
  for (std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                        std::size_t{4}, kBins - 5, kBins - 4, kBins - 3, kBins - 2, kBins - 1}) {
    const bool below = k >= kNear, above = k + kNear < kBins;
    const double l = !below ? 0 : k >= kAcross ? run[k - kAcross] : lowest_of(0, k - kNear);
    const double h = !above                ? 0
                     : k + kAcross < kBins ? run[k + kNear]
                                           : lowest_of(k + kNear, kBins - 1);
    // Below ~90 Hz there is no voice to keep: each band is its own floor.
    s.lowest[k] = !below ? s.smoothed[k] : above ? std::sqrt(l * h) : l;
  }
  if (!s.started) s.floor = s.lowest;
  std::array<double, kBins> gains;
  const auto gain_of = [&](std::size_t k) {
    s.floor[k] = least(s.lowest[k], most(s.floor[k], 1e-9) * kCreep);
    const double noise = most(s.floor[k] * kFloorBias, 1e-9);
    // The prior signal-to-noise ratio ξ = clean / noise and the Wiener gain ξ / (1 + ξ), as
    // clean / (clean + noise): one division.
    const double clean =
        kDecision * s.last_clean[k] + (1 - kDecision) * most(power[k] - noise, 0.0);
    const double gain = most(clean / (clean + noise), kLeast);
    s.last_clean[k] = gain * gain * power[k];
    gains[k] = gain;
  };
  for (std::size_t k = 0; k < kEven; ++k) gain_of(k);
  gain_of(kBins - 1);
  for (std::size_t k = 0; k < kBins; ++k) {
    s.spectrum[k].re = static_cast<float>(s.spectrum[k].re * gains[k]);
    s.spectrum[k].im = static_cast<float>(s.spectrum[k].im * gains[k]);
  }
  s.started = true;
  s.fft.inverse(s.spectrum.data(), s.time.data());
  for (std::size_t i = 0; i < kFrame; ++i) {
    out[i] = s.overlap[i] + s.time[i] * w[i];
    s.overlap[i] = s.time[kFrame + i] * w[kFrame + i];
  }
}

void NoiseSuppressor::copy_history_from(const NoiseSuppressor& other) noexcept {
  State& s = *state_;
  const State& o = *other.state_;
  s.history = o.history;
  s.overlap = o.overlap;
  s.smoothed = o.smoothed;
  s.floor = o.floor;
  s.last_clean = o.last_clean;
  s.lowest = o.lowest;
  s.started = o.started;
}

Denoiser::Denoiser(float amount)
    : previous_(2 * NoiseSuppressor::kFrame, 0.0f),
      amount_(std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0.0f) {}

std::vector<float> Denoiser::read(AudioReader& reader, std::size_t frames) {
  constexpr std::size_t n = NoiseSuppressor::kFrame;
  constexpr float scale = 32767.0f;  // the blocks' range, as channel_block gives them
  std::array<float, n> left{}, right{}, clean_left{}, clean_right{};
  if (handed_ > 0) {
    output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(handed_));
    handed_ = 0;
  }
  while (output_.size() < 2 * frames) {
    std::vector<float> chunk = reader.read(n);
    const std::vector<float> l = channel_block(chunk, 0, n, 0), r = channel_block(chunk, 0, n, 1);
    std::copy(l.begin(), l.end(), left.begin());
    std::copy(r.begin(), r.end(), right.begin());
    if (mirrored_ && std::memcmp(left.data(), right.data(), sizeof left) == 0) {
      left_.process(left, clean_left);
      clean_right = clean_left;
    } else {
      if (mirrored_) right_.copy_history_from(left_);
      mirrored_ = false;
      left_.process(left, clean_left);
      right_.process(right, clean_right);
    }
    if (primed_) {
      const std::size_t at = output_.size();
      output_.resize(at + 2 * n);
      float* o = output_.data() + at;
      for (std::size_t i = 0; i < n; ++i) {
        const float pl = previous_[2 * i], pr = previous_[2 * i + 1];
        o[2 * i] = pl + (clean_left[i] / scale - pl) * amount_;
        o[2 * i + 1] = pr + (clean_right[i] / scale - pr) * amount_;
      }
    }
    primed_ = true;
    previous_ = std::move(chunk);
  }
  std::vector<float> out(output_.begin(),
                         output_.begin() + static_cast<std::ptrdiff_t>(2 * frames));
  handed_ = 2 * frames;
  return out;
}

}  // namespace qm_engine::audio
