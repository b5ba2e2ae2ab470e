// Finding a steady beat: the sound's loudness rises (onsets) every 5 ms, their autocorrelation
// for the beat period between 60 and 200 beats a minute, the phase that lines the most onset
// strength up, a straight-line fit through the onsets found near each beat for the exact
// tempo and first beat, and the strongest of four beats as the bar's start.

#include <algorithm>
#include <cmath>
#include <numeric>

#include "qm/core/model/project/project.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/engine/audio/decoded_file.hpp"
#include "qm/engine/audio/mixer.hpp"
#include "tools/music/music_steps.hpp"

namespace qm_mcp::music {

using qm_core::Time;
using qm_core::model::media::BeatGrid;

namespace {

constexpr std::size_t kRate = 48000;
constexpr std::size_t kHop = 240;  // 5 ms
constexpr double kHopUs = 1e6 * static_cast<double>(kHop) / static_cast<double>(kRate);
constexpr double kSlowestBpm = 60, kFastestBpm = 200;
// The autocorrelation peak against the signal's own energy that counts as a steady beat.
constexpr double kSteady = 0.3;
constexpr std::int64_t kMostListenUs = 600'000'000;
// The strongest rise against the loudest step, below which nothing in the sound strikes.
constexpr double kLeastRise = 0.1;

// The rise of the RMS level from one 5 ms step to the next (never negative).
std::vector<double> onset_strength(std::span<const float> stereo, double& loudest) {
  const std::size_t frames = stereo.size() / 2;
  const std::size_t steps = frames / kHop;
  std::vector<double> level(steps);
  for (std::size_t i = 0; i < steps; ++i) {
    double sum = 0;
    for (std::size_t f = i * kHop; f < (i + 1) * kHop; ++f) {
      const double m = 0.5 * (static_cast<double>(stereo[2 * f]) + stereo[2 * f + 1]);
      sum += m * m;
    }
    level[i] = std::sqrt(sum / static_cast<double>(kHop));
  }
  loudest = steps ? *std::max_element(level.begin(), level.end()) : 0.0;
  std::vector<double> rise(steps, 0.0);
  for (std::size_t i = 1; i < steps; ++i) rise[i] = std::max(0.0, level[i] - level[i - 1]);
  return rise;
}

double autocorrelation(const std::vector<double>& x, std::size_t lag, bool circular) {
  const std::size_t n = x.size();
  if (lag >= n) return 0;
  double sum = 0;
  if (circular) {
    for (std::size_t i = 0; i < n; ++i) sum += x[i] * x[(i + lag) % n];
    return sum / static_cast<double>(n);
  }
  for (std::size_t i = 0; i + lag < n; ++i) sum += x[i] * x[i + lag];
  return sum / static_cast<double>(n - lag);
}

// The strongest step within `reach` of the position, with its fractional place.
std::pair<double, double> peak_near(const std::vector<double>& x, double at, double reach) {
  const auto from = static_cast<std::int64_t>(std::floor(at - reach));
  const auto to = static_cast<std::int64_t>(std::ceil(at + reach));
  const auto n = static_cast<std::int64_t>(x.size());
  std::int64_t best = -1;
  for (std::int64_t i = std::max<std::int64_t>(from, 0); i <= std::min(to, n - 1); ++i)
    if (best < 0 || x[static_cast<std::size_t>(i)] > x[static_cast<std::size_t>(best)]) best = i;
  if (best < 0) return {0.0, at};
  double place = static_cast<double>(best);
  if (best > 0 && best + 1 < n) {
    const double a = x[static_cast<std::size_t>(best - 1)], b = x[static_cast<std::size_t>(best)],
                 c = x[static_cast<std::size_t>(best + 1)];
    const double d = a - 2 * b + c;
    if (d < 0) place += std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
  }
  return {x[static_cast<std::size_t>(best)], place};
}

}  // namespace

std::optional<BeatGrid> detect_samples(std::span<const float> samples, bool looped) {
  double loudest = 0;
  std::vector<double> rise = onset_strength(samples, loudest);
  const std::size_t n = rise.size();
  const auto min_lag = static_cast<std::size_t>(std::floor(60e6 / kFastestBpm / kHopUs));
  const auto max_lag = static_cast<std::size_t>(std::ceil(60e6 / kSlowestBpm / kHopUs));
  // At least two beats of the slowest tempo, so the period can be heard at all.
  if (n < 2 * max_lag) return std::nullopt;
  const double mean = std::accumulate(rise.begin(), rise.end(), 0.0) / static_cast<double>(n);
  std::vector<double> centred(n);
  for (std::size_t i = 0; i < n; ++i) centred[i] = rise[i] - mean;
  const double energy = autocorrelation(centred, 0, looped);
  if (!(energy > 0)) return std::nullopt;
  // A held sound wavers a little from step to step; a beat's attack rises well above that.
  if (!(*std::max_element(rise.begin(), rise.end()) >= kLeastRise * loudest)) return std::nullopt;

  std::vector<double> acf(max_lag + 2, 0.0);
  for (std::size_t lag = min_lag / 2; lag <= max_lag + 1; ++lag)
    acf[lag] = autocorrelation(centred, lag, looped);
  std::size_t lag = min_lag;
  for (std::size_t l = min_lag; l <= max_lag; ++l)
    if (acf[l] > acf[lag]) lag = l;
  if (acf[lag] / energy < kSteady) return std::nullopt;
  // A beat at twice the speed that is nearly as strong is the beat; the slower is the half-time.
  for (;;) {
    const std::size_t half = lag / 2;
    if (half < min_lag) break;
    std::size_t best = half;
    for (std::size_t l = half - 1; l <= half + 1; ++l)
      if (acf[l] > acf[best]) best = l;
    if (acf[best] < 0.6 * acf[lag]) break;
    lag = best;
  }
  double period = static_cast<double>(lag);
  {
    const double a = acf[lag - 1], b = acf[lag], c = acf[lag + 1];
    const double d = a - 2 * b + c;
    if (d < 0) period += std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
  }
  const double total = static_cast<double>(n);
  if (looped) {
    const double beats = std::round(total / period);
    if (beats >= 1) period = total / beats;
  }

  // The phase that collects the most onset strength.
  double phase = 0, phase_score = -1;
  for (double p = 0; p < period; p += 1) {
    double s = 0;
    for (double t = p; t < total; t += period) s += peak_near(rise, t, 1).first;
    if (s > phase_score) phase_score = s, phase = p;
  }
  // A straight line through the onsets found near each beat.
  const double strongest = *std::max_element(rise.begin(), rise.end());
  for (int pass = 0; pass < 2; ++pass) {
    double sk = 0, st = 0, skk = 0, skt = 0, count = 0;
    for (std::int64_t k = 0;; ++k) {
      const double at = phase + static_cast<double>(k) * period;
      if (at >= total) break;
      const auto [height, place] = peak_near(rise, at, 0.15 * period);
      if (height < 0.2 * strongest) continue;
      const auto kd = static_cast<double>(k);
      sk += kd, st += place, skk += kd * kd, skt += kd * place, count += 1;
    }
    if (count < 3) break;
    const double det = count * skk - sk * sk;
    if (!(det > 0)) break;
    const double slope = (count * skt - sk * st) / det;
    if (!(slope > 0)) break;
    phase = (st - slope * sk) / count;
    period = slope;
  }
  // A first beat found a hair before the start is the beat at the start.
  if (phase < 0 && phase > -0.05 * period) phase = 0;
  while (phase < 0) phase += period;
  while (phase >= period) phase -= period;

  // The bar starts on the strongest of every fourth beat.
  double bar_strength[4] = {0, 0, 0, 0};
  std::size_t k = 0;
  for (double t = phase; t < total; t += period, ++k)
    bar_strength[k % 4] += peak_near(rise, t, 2).first;
  std::uint8_t bar = 0;
  for (std::uint8_t r = 1; r < 4; ++r)
    if (bar_strength[r] > bar_strength[bar] * 1.05) bar = r;

  const double period_us = period * kHopUs;
  BeatGrid grid;
  grid.bpm = static_cast<float>(60e6 / period_us);
  grid.first = Time{static_cast<std::int64_t>(std::llround(phase * kHopUs))};
  grid.bar_offset = bar;
  if (!(grid.bpm >= kSlowestBpm * 0.9f && grid.bpm <= kFastestBpm * 1.1f)) return std::nullopt;
  return grid;
}

std::optional<BeatGrid> detect_file(const std::string& path, bool looped) {
  if (path.starts_with("qm:")) {
    auto samples = qm_engine::builtin::builtin_audio(path);
    if (!samples) return std::nullopt;
    return detect_samples(*samples, looped);
  }
  auto samples = qm_engine::audio::decode_audio_file(path);
  if (!samples) return std::nullopt;
  return detect_samples(*samples, looped);
}

std::optional<qm_core::model::timeline::TimelineBeat> detect_in_clips(
    const qm_core::model::project::Project& project, std::span<const qm_core::ClipId> clips) {
  qm_core::model::project::Project copy = project;
  std::erase_if(copy.timeline.clips, [&](const auto& c) {
    return std::find(clips.begin(), clips.end(), c.id) == clips.end();
  });
  if (copy.timeline.clips.empty()) return std::nullopt;
  std::int64_t from = std::numeric_limits<std::int64_t>::max(), to = 0;
  for (const auto& c : copy.timeline.clips) {
    from = std::min(from, c.start.us);
    to = std::max(to, c.start.us + std::max<std::int64_t>(c.duration.us, 0));
  }
  to = std::min(to, from + kMostListenUs);
  auto mixer = qm_engine::audio::AudioMixer::make(copy);
  std::vector<float> heard;
  for (std::int64_t at = from; at < to; at += 1'000'000) {
    const std::int64_t part = std::min<std::int64_t>(to - at, 1'000'000);
    const auto frames = static_cast<std::size_t>(static_cast<double>(part) * kRate / 1e6);
    if (frames == 0) break;
    const auto step = mixer.render(Time{at}, frames);
    heard.insert(heard.end(), step.begin(), step.end());
  }
  auto grid = detect_samples(heard, false);
  if (!grid) return std::nullopt;
  qm_core::model::timeline::TimelineBeat beat;
  beat.bpm = grid->bpm;
  beat.first = Time{from + grid->first.us};
  beat.bar_offset = grid->bar_offset;
  beat.range = qm_core::Range{Time{from}, Time{to}};
  return beat;
}

}  // namespace qm_mcp::music
