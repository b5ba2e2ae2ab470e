#include "qm/engine/audio/beats.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "audio/beat_steps.hpp"
#include "qm/engine/audio/decoded_file.hpp"

namespace qm_engine::beats {

namespace {

constexpr std::size_t kHop = 256;
constexpr std::size_t kRadius = 16;
constexpr float kLowest = -3.4028235e38f;
constexpr std::size_t kMostFrames = 5760000;  // 120 s at 48 kHz
constexpr float kLeastOnset = 0.1f;           // a tenth of a band's compressed energy

// Half away from zero; negative or NaN as 0.
std::size_t index_of(float v) {
  if (!(v > 0)) return 0;
  return static_cast<std::size_t>(std::round(v));
}

// The mean over a grid's beats of the strongest nearby strength.
float grid_score(const std::vector<float>& s, float period, float phase) {
  float sum = 0;
  std::size_t count = 0;
  for (std::size_t m = 0;; ++m) {
    const std::size_t i = index_of(static_cast<float>(m) * period + phase);
    if (i >= s.size()) break;
    float best = 0;
    for (std::size_t j = i == 0 ? 0 : i - 1; j <= i + 1 && j < s.size(); ++j)
      if (!std::isnan(s[j])) best = std::max(best, s[j]);
    sum += best;
    ++count;
  }
  return count == 0 ? 0.0f : sum / static_cast<float>(count);
}

std::size_t phase_count(float period) {
  return static_cast<std::size_t>(std::max(0.0f, std::ceil(4 * period)));
}

float tempo_score(const std::vector<float>& s, float period) {
  float best = kLowest;
  for (std::size_t k = 0; k < phase_count(period); ++k)
    best = std::max(best, grid_score(s, period, 0.25f * static_cast<float>(k)));
  return best;
}

}  // namespace

std::optional<qm_core::model::media::BeatGrid> detect(std::span<const float> mono, float rate,
                                                      bool loop) {
  if (!(rate > 0)) return std::nullopt;
  const float h = static_cast<float>(kHop) / rate;
  // 1. Three bands by two one-pole low-passes, compressed energy per hop.
  const float a4000 = std::exp(-2 * std::numbers::pi_v<float> * 4000 / rate);
  const float a150 = std::exp(-2 * std::numbers::pi_v<float> * 150 / rate);
  const std::size_t n = mono.size() / kHop;
  std::vector<std::array<float, 3>> bands(n);
  float y4000 = 0, y150 = 0;
  for (std::size_t j = 0; j < n; ++j) {
    float low = 0, mid = 0, high = 0;
    for (std::size_t i = j * kHop; i < (j + 1) * kHop; ++i) {
      const float x = mono[i];
      y4000 += (1 - a4000) * (x - y4000);
      y150 += (1 - a150) * (x - y150);
      low += y150 * y150;
      mid += (y4000 - y150) * (y4000 - y150);
      high += (x - y4000) * (x - y4000);
    }
    bands[j] = {std::log(1 + 1000 * low / kHop), std::log(1 + 1000 * mid / kHop),
                std::log(1 + 1000 * high / kHop)};
  }
  if (n < 64) return std::nullopt;
  // 2-5. Onset strength, bass flux, novelty over the local mean, combined strength.
  std::vector<float> onset(n), bass(n), novelty(n), strength(n);
  for (std::size_t j = 0; j < n; ++j) {
    const auto& b = bands[j];
    const std::array<float, 3> prev = j == 0 ? std::array<float, 3>{0, 0, 0} : bands[j - 1];
    onset[j] = 1.5f * std::max(0.0f, b[0] - prev[0]) + std::max(0.0f, b[1] - prev[1]) +
               0.8f * std::max(0.0f, b[2] - prev[2]);
    bass[j] = std::max(0.0f, b[0] - prev[0]);
  }
  const std::vector<float> mean = moving_mean(onset, kRadius, 0, n);
  for (std::size_t j = 0; j < n; ++j) {
    novelty[j] = std::max(0.0f, onset[j] - mean[j]);
    strength[j] = novelty[j] + bass[j];
  }
  // A steady tone's hops differ by rounding only: when nothing strikes after the sound's own
  // start there is no beat.
  if (*std::max_element(novelty.begin() + kRadius, novelty.end()) < kLeastOnset)
    return std::nullopt;
  // 6-7. Lags from 190 BPM to one second, and the novelty's autocorrelation.
  const auto max_lag = static_cast<std::size_t>(std::ceil(1 / h));
  if (max_lag + 2 >= n) return std::nullopt;
  const std::size_t min_lag =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(0.31578946f / h)));
  if (min_lag > max_lag) return std::nullopt;
  std::vector<float> ac(2 * max_lag + 3, 0.0f);
  for (std::size_t lag = 0; lag < ac.size() && lag < n; ++lag) {
    float sum = 0;
    for (std::size_t k = 0; k + lag < n; ++k) sum += novelty[k] * novelty[k + lag];
    ac[lag] = sum / static_cast<float>(n - lag);
  }
  // 8-9. Coarse tempo weighted toward 120 BPM, refined between lags.
  float best = kLowest;
  std::size_t best_lag = 0;
  for (std::size_t lag = min_lag; lag <= max_lag; ++lag) {
    const float bpm = 60 / (static_cast<float>(lag) * h);
    const float octaves = std::log2(bpm / 120);
    const float score = std::exp(-(octaves * octaves) / 0.72f) * (ac[lag] + 0.5f * ac[2 * lag]);
    if (score > best) {
      best = score;
      best_lag = lag;
    }
  }
  if (best_lag == 0 || !(ac[best_lag] > 0)) return std::nullopt;
  const float y0 = ac[best_lag - 1], y1 = ac[best_lag], y2 = ac[best_lag + 1];
  const float d = y0 - 2 * y1 + y2;
  const float delta = std::abs(d) > 1e-9f ? std::clamp(0.5f * (y0 - y2) / d, -0.5f, 0.5f) : 0.0f;
  const float coarse = 60 / ((static_cast<float>(best_lag) + delta) * h);
  // 10-11. Fine sweep over whole grids; a whole-number tempo wins when nearly as good.
  float tempo = coarse, tempo_best = kLowest;
  for (float t = 0.96f * coarse; t <= 1.04f * coarse; t += 0.05f) {
    const float score = tempo_score(strength, 60 / t / h);
    if (score > tempo_best) {
      tempo_best = score;
      tempo = t;
    }
  }
  const float whole = std::round(tempo);
  if (tempo_score(strength, 60 / whole / h) >= 0.97f * tempo_best) tempo = whole;
  float period = 60 / tempo / h;
  // 12. A loop's beats divide its length.
  if (loop) {
    const float total = static_cast<float>(mono.size()) / rate / h;
    const float count = std::max(1.0f, std::round(total / period));
    period = total / count;
  }
  // 13. Phase: the grid from the start unless a shifted one is clearly better.
  float phase = 0;
  if (!loop) {
    float phase_best = kLowest, best_phase = 0;
    std::size_t best_k = 0, run = 0;
    for (std::size_t k = 0; k < phase_count(period); ++k) {
      const float p = 0.25f * static_cast<float>(k);
      const float g = grid_score(strength, period, p);
      if (g > phase_best) {
        phase_best = g;
        best_k = k;
        run = 1;
      } else if (g == phase_best && k == best_k + run) {
        ++run;
      }
    }
    // Each beat is scored by its strongest neighbouring hop, so neighbouring phases tie: the
    // middle of the tied run sits on the onset, where its first one would be a hop early.
    best_phase = 0.25f * (static_cast<float>(best_k) + static_cast<float>(run - 1) * 0.5f);
    phase = grid_score(strength, period, 0) >= 0.8f * phase_best ? 0.0f : best_phase;
  }
  // 14. The bar starts on the beat with the most bass.
  std::array<float, 4> sums{};
  for (std::size_t m = 0;; ++m) {
    const std::size_t i = index_of(static_cast<float>(m) * period + phase);
    if (i >= bass.size()) break;
    sums[m % 4] += bass[i];
  }
  std::uint8_t bar = 0;
  if (!loop)
    for (std::uint8_t k = 1; k < 4; ++k)
      if (sums[k] >= sums[bar]) bar = k;
  // 15. The grid.
  qm_core::model::media::BeatGrid grid;
  grid.bpm = std::round(10 * 60 / (period * h)) / 10;
  const double first = std::round(static_cast<double>(phase) * h * 1e6);
  grid.first = qm_core::Time{
      std::isnan(first) ? 0 : static_cast<std::int64_t>(std::clamp(first, -9.2e18, 9.2e18))};
  grid.bar_offset = bar;
  return grid;
}

std::optional<qm_core::model::media::BeatGrid> media_beat_grid(const std::string& path, bool loop) {
  const auto decoded = audio::decoded_file(path);
  if (!decoded || !*decoded) return std::nullopt;
  const auto& s = **decoded;
  const std::size_t frames = std::min(s.size() / 2, kMostFrames);
  std::vector<float> mono(frames);
  for (std::size_t f = 0; f < frames; ++f) mono[f] = (s[2 * f] + s[2 * f + 1]) * 0.5f;
  return detect(mono, 48000.0f, loop);
}

}  // namespace qm_engine::beats
