/*
 * Runs one pass over 48 kHz stereo and turns it into loudness, peaks, 10 ms levels and what
 * follows from those levels. measure_mix and measure_samples each wrap their input as a Source and
 * hand it to analyze, which does the measuring for both. The first Source is read once from start
 * to end; the second is then read again from the start in overlapping 3 s windows. Envelope,
 * silences and onsets come from the levels, not from the samples, so their times are whole 10 ms
 * steps from the start.
 */
#include "tools/watch/measure.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

#include "qm/core/model/project/project.hpp"
#include "qm/engine/audio/mixer.hpp"

namespace qm_mcp::watch {

namespace {

namespace audio = qm_engine::audio;

constexpr double kRate = 48000.0;
constexpr std::size_t kLevelFrames = 480;      // 10 ms
// Has to match kLevelFrames at kRate (480 / 48000 s), because analyze turns level indexes into
// times with it.
constexpr std::int64_t kLevelUs = 10'000;

// `frames` frames of interleaved stereo from a position in µs.
using Source = std::function<std::vector<float>(std::int64_t, std::size_t)>;

double round_to(double v, double scale) { return std::round(v * scale) / scale; }

// The negated test sends NaN to the floor as well as tiny peaks. A peak of 0.5 gives 20 *
// log10(0.5) = -6.02, reported as -6.0.
float peak_db(float peak) {
  if (!(peak > 0.00001f)) return -90.0f;
  return static_cast<float>(round_to(20.0 * std::log10(static_cast<double>(peak)), 10.0));
}

MixMeasurement analyze(std::int64_t start, std::int64_t end, std::int64_t step, const Source& main,
                       const Source& windows) {
  MixMeasurement m;
  m.start = start;
  m.end = end;

  std::array<std::vector<float>, 3> taps;
  for (int q = 1; q <= 3; ++q) taps[static_cast<std::size_t>(q - 1)] = true_peak_taps(q);
  // The last twelve samples of each channel, newest at index 11. It lives outside the block loop
  // so that interpolation runs on across block borders; the zeros stand for silence before the
  // start.
  std::array<std::array<float, 12>, 2> history{};

  audio::IntegratedLoudness loudness;
  std::vector<float> levels;
  double level_sum = 0;
  std::size_t level_frames = 0;
  float sample_peak = 0;
  float true_peak = 0;

  std::int64_t position = start;
  while (position < end) {
    const double left = static_cast<double>(end - position) / 1e6 * kRate;
    // Blocks are at most one second. The lower bound of one frame keeps the loop moving when less
    // than a frame is left: with 100 µs to go, 4 frames advance 83 µs, then the last 17 µs still
    // take one frame.
    const std::size_t frames = static_cast<std::size_t>(std::clamp(std::floor(left), 1.0, kRate));
    std::vector<float> block = main(position, frames);
    // A source that returns too little is padded with silence, so the indexing below stays in
    // bounds.
    block.resize(frames * 2, 0.0f);
    loudness.feed(block);
    for (std::size_t f = 0; f < frames; ++f) {
      const float l = block[2 * f], r = block[2 * f + 1];
      for (const float s : {l, r}) {
        if (!std::isnan(s)) sample_peak = std::max(sample_peak, std::abs(s));
        // Counts samples, not frames: a frame at full scale in both channels adds two.
        if (std::abs(s) >= 0.999f) ++m.clipped_samples;
      }
      level_sum += static_cast<double>(l) * l + static_cast<double>(r) * r;
      // The count carries over from block to block, so levels don't depend on block sizes. A
      // remainder under 480 frames at the end gives no level.
      if (++level_frames == kLevelFrames) {
        const double root = std::sqrt(level_sum / static_cast<double>(2 * kLevelFrames));
        levels.push_back(root > 0.00001 ? static_cast<float>(20.0 * std::log10(root)) : -90.0f);
        level_sum = 0;
        level_frames = 0;
      }
      for (std::size_t ch = 0; ch < 2; ++ch) {
        auto& h = history[ch];
        std::move(h.begin() + 1, h.end(), h.begin());
        h[11] = ch == 0 ? l : r;
        // The sample itself counts too, so the true peak is never below the sample peak.
        if (!std::isnan(h[11])) true_peak = std::max(true_peak, std::abs(h[11]));
        for (const auto& phase : taps) {
          float v = 0;
          for (std::size_t k = 0; k < 12; ++k) v += phase[k] * h[k];
          if (!std::isnan(v)) true_peak = std::max(true_peak, std::abs(v));
        }
      }
    }
    position += static_cast<std::int64_t>(std::floor(static_cast<double>(frames) / kRate * 1e6));
  }

  // The loudest 3 s window, every second from the start.
  if (end - start >= 3'000'000) {
    std::optional<double> loudest;
    // Windows start on whole seconds and must fit whole: 5.9 s gives 5 - 2 = 3 windows, at 0, 1
    // and 2 s.
    const std::int64_t count = (end - start) / 1'000'000 - 2;
    for (std::int64_t k = 0; k < count; ++k) {
      audio::IntegratedLoudness window;
      for (std::int64_t piece = 0; piece < 3; ++piece) {
        std::vector<float> samples =
            windows(start + (k + piece) * 1'000'000, static_cast<std::size_t>(kRate));
        samples.resize(static_cast<std::size_t>(kRate) * 2, 0.0f);
        window.feed(samples);
      }
      if (const auto v = window.lufs(); v && (!loudest || *v > *loudest)) loudest = v;
    }
    if (loudest) m.max_short_term_lufs = round_to(*loudest, 10.0);
  }
  if (const auto v = loudness.lufs()) m.integrated_lufs = round_to(*v, 10.0);

  // Steps are cut down to whole levels, with one level as the least: 25,000 µs becomes 2 levels,
  // and envelope_step reports 20,000.
  const std::size_t per_point =
      static_cast<std::size_t>(std::max<std::int64_t>(step, kLevelUs) / kLevelUs);
  m.envelope_step = static_cast<std::int64_t>(per_point) * kLevelUs;
  for (std::size_t i = 0; i < levels.size(); i += per_point) {
    const std::size_t n = std::min(per_point, levels.size() - i);
    double power = 0;
    // Levels are averaged as power, not as dB: 0 dB beside -90 dB gives about half the power, so
    // -3.0 dB. The last point may average fewer levels.
    for (std::size_t j = i; j < i + n; ++j) power += std::pow(10.0, levels[j] / 10.0);
    const double db = 10.0 * std::log10(std::max(power / static_cast<double>(n), 1e-9));
    m.envelope.push_back(static_cast<float>(round_to(std::max(db, -90.0), 10.0)));
  }
  m.sample_peak_db = peak_db(sample_peak);
  m.true_peak_db = peak_db(true_peak);

  for (std::size_t i = 0; i < levels.size();) {
    if (!(levels[i] < -50.0f)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < levels.size() && levels[j] < -50.0f) ++j;
    // Only runs of at least 40 levels, 400 ms below -50 dB, count as silence. The end is the first
    // level past the run.
    if (j - i >= 40)
      m.silences.emplace_back(start + static_cast<std::int64_t>(i) * kLevelUs,
                              start + static_cast<std::int64_t>(j) * kLevelUs);
    i = j;
  }

  std::optional<std::size_t> last_onset;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    float baseline = -90.0f;
    // The baseline is the loudest of up to five levels before this one. At i = 0 there are none,
    // so sound right at the start is measured against -90 dB.
    for (std::size_t j = i >= 5 ? i - 5 : 0; j < i; ++j) baseline = std::max(baseline, levels[j]);
    if (levels[i] > -40.0f && levels[i] - baseline >= 8.0f &&
        (!last_onset || i - *last_onset >= 8)) {
      last_onset = i;
      // Away from time 0, sound already playing at the range's edge would look like an onset. It
      // is left out of the list but still kept in last_onset, so it holds back the next onset for
      // 80 ms.
      if (start != 0 && i < 5) continue;
      m.onsets.push_back(start + static_cast<std::int64_t>(i) * kLevelUs);
    }
  }
  return m;
}

bool has_sound(const audio::AudioMixer& mixer) {
  return !mixer.sources.empty() || !mixer.one_shots.empty() || !mixer.room_tone_beds.empty();
}

}  // namespace

std::vector<float> true_peak_taps(int quarter) {
  // The centre falls between taps 5 and 6, at 5.25, 5.5 or 5.75, which is where the value is
  // interpolated in the twelve-sample history.
  const double c = 5.0 + quarter / 4.0;
  std::array<double, 12> w{};
  double sum = 0;
  for (std::size_t k = 0; k < 12; ++k) {
    const double x = static_cast<double>(k) - c;
    const double sinc =
        std::abs(x) < 1e-9 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double window =
        std::abs(x) < 6.0 ? 0.5 * (1.0 + std::cos(std::numbers::pi * x / 6.0)) : 0.0;
    w[k] = sinc * window;
    sum += w[k];
  }
  std::vector<float> out;
  // Dividing by the sum makes the taps add up to 1, so a constant signal keeps its level.
  for (double v : w) out.push_back(static_cast<float>(v / sum));
  return out;
}

std::optional<MixMeasurement> measure_mix(const qm_core::model::project::Project& project,
                                          std::int64_t start, std::int64_t end,
                                          std::int64_t envelope_step) {
  if (end - start > 600'000'000) end = start + 600'000'000;
  if (end <= start) return std::nullopt;
  auto mixer = audio::AudioMixer::make(project);
  if (!has_sound(mixer)) return std::nullopt;
  // The window pass starts over and steps back two seconds after each window, so it gets its own
  // mixer instead of the one already run to the end. Both mixers are captured by reference and
  // must outlive analyze.
  auto second = audio::AudioMixer::make(project);
  const auto from = [](audio::AudioMixer& m) {
    return
        [&m](std::int64_t at, std::size_t frames) { return m.render(qm_core::Time{at}, frames); };
  };
  return analyze(start, end, envelope_step, from(mixer), from(second));
}

MixMeasurement measure_samples(std::span<const float> samples, std::int64_t envelope_step) {
  const std::size_t total = samples.size() / 2;
  // At least 1 µs, so that empty input still goes through analyze once, as a single silent frame.
  const std::int64_t length = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(std::floor(static_cast<double>(total) / kRate * 1e6)));
  const Source buffer = [samples, total](std::int64_t at, std::size_t frames) {
    std::vector<float> out(frames * 2, 0.0f);
    // Positions past the end clamp to `total`, which copies nothing and leaves silence.
    const auto first = static_cast<std::size_t>(std::clamp(
        std::floor(static_cast<double>(at) / 1e6 * kRate), 0.0, static_cast<double>(total)));
    const std::size_t last = std::min(first + frames, total);
    std::copy(samples.begin() + static_cast<std::ptrdiff_t>(2 * first),
              samples.begin() + static_cast<std::ptrdiff_t>(2 * last), out.begin());
    return out;
  };
  return analyze(0, length, envelope_step, buffer, buffer);
}

}  // namespace qm_mcp::watch
