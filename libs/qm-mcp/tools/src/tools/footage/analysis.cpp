// The measures of a sampled frame and what the description makes of them: sample times,
// colour names, shots with their words and flags, usable runs and the moments to read.

#include <algorithm>
#include <cmath>

#include "tools/footage/footage.hpp"
#include "tools/footage/index_steps.hpp"

namespace qm_mcp::footage {

namespace {

// Clamps to 0..1 before rounding to three decimals, so 0.12345 becomes 0.123 and 1.7 becomes 1.
// The gains in frame_stats can push a value past 1 and rely on this clamp.
float thousandths(double v) {
  return static_cast<float>(std::round(std::clamp(v, 0.0, 1.0) * 1000.0) / 1000.0);
}
// The same grid without the clamp, for means that shots_of has already taken.
float rounded(double v) { return static_cast<float>(std::round(v * 1000.0) / 1000.0); }

// Means and their thresholds in the measures' own 32-bit floats, so that a mean of exactly
// 0.08 compares equal to the threshold 0.08.
template <class Get>
float mean_of(std::span<const Sample> samples, Get get) {
  // An empty span gives 0 instead of a division by zero.
  if (samples.empty()) return 0;
  float sum = 0;
  for (const Sample& s : samples) sum += get(s.second);
  return sum / static_cast<float>(samples.size());
}

// The bounds are exclusive at the top: 0.08 is "moving", not "slow". read_shot accepts only the
// words these four functions return, so a new word here must be added there too, or cached records
// holding it stop parsing.
std::string camera_word(float motion) {
  return motion < 0.02f ? "still" : motion < 0.08f ? "slow" : motion < 0.25f ? "moving" : "fast";
}
std::string focus_word(float sharpness) {
  return sharpness < 0.04f ? "blurred" : sharpness < 0.1f ? "soft" : "sharp";
}
std::string light_word(float brightness) {
  return brightness < 0.04f   ? "black"
         : brightness < 0.25f ? "dark"
         : brightness < 0.75f ? "normal"
                              : "bright";
}
std::string colour_word(float colourfulness) {
  return colourfulness < 0.08f ? "muted" : colourfulness < 0.25f ? "natural" : "colourful";
}

}  // namespace

// Times sit in the middle of equal steps of at least half a second, which caps the count at 120.
// For 10 s, a 120th is 83,333 µs, so the step is 500,000 and the times run 250,000, 750,000 and so
// on, 20 in all. For 10 minutes the step is 5 s and there are 120.
std::vector<std::int64_t> sample_times(std::int64_t duration, bool picture) {
  if (duration <= 0 || picture) return {0};
  const std::int64_t step = std::max<std::int64_t>(duration / 120, 500'000);
  std::vector<std::int64_t> out;
  for (std::int64_t t = step / 2; t < duration; t += step) out.push_back(t);
  return out;
}

FrameStats frame_stats(const DecodedFrame& frame, const DecodedFrame* previous) {
  const std::uint32_t w = frame.width(), h = frame.height();
  const auto luma = frame.luma();
  // Bounded by the plane's real size as well as by the frame's, so a short luma plane is never
  // read past its end.
  const std::size_t n = std::min<std::size_t>(luma.size(), std::size_t{w} * h);
  FrameStats s;
  if (n == 0) return s;
  double sum = 0, squares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double y = luma[i];
    sum += y;
    squares += y * y;
  }
  const double mean = sum / double(n);
  // Rounding can leave the variance of a flat frame slightly below zero, and the square root would
  // then be NaN.
  const double variance = std::max(squares / double(n) - mean * mean, 0.0);
  // Luma 16 maps to 0 and 235 to 1; a mean of 125.5 gives 0.5. For contrast, a standard deviation
  // of 85 already reaches 1.
  s.brightness = thousandths((mean - 16.0) / 219.0);
  s.contrast = thousandths(3.0 * std::sqrt(variance) / 255.0);

  double laplace = 0;
  std::size_t cells = 0;
  // Sharpness is the mean absolute difference between four times a pixel and its four neighbours.
  // Only inner pixels have all four, hence the 3 by 3 minimum and the need for a complete plane. A
  // mean of 21.25 reaches 1.
  if (w >= 3 && h >= 3 && n == std::size_t{w} * h) {
    for (std::uint32_t y = 1; y + 1 < h; ++y)
      for (std::uint32_t x = 1; x + 1 < w; ++x) {
        const std::size_t at = std::size_t{y} * w + x;
        laplace +=
            std::abs(4.0 * luma[at] - luma[at - 1] - luma[at + 1] - luma[at - w] - luma[at + w]);
        ++cells;
      }
  }
  s.sharpness = thousandths(cells == 0 ? 0.0 : 12.0 * laplace / double(cells) / 255.0);

  if (previous) {
    // Frames of different sizes can't be compared pixel by pixel, so they count as a complete
    // change. Otherwise a mean difference of 4 levels gives 4 * 4 / 255, stored as 0.063.
    if (previous->width() != w || previous->height() != h) {
      s.motion = 1;
    } else {
      const auto before = previous->luma();
      const std::size_t m = std::min(n, before.size());
      double diff = 0;
      for (std::size_t i = 0; i < m; ++i) diff += std::abs(double(luma[i]) - double(before[i]));
      s.motion = thousandths(m == 0 ? 0.0 : 4.0 * diff / double(m) / 255.0);
    }
  }

  const auto chroma = frame.chroma();
  double distance = 0;
  std::size_t pairs = 0;
  // Reads every seventh pair of bytes. The step must stay even so that `i` lands on the first byte
  // of a pair. A pair of 156 and 128 lies 28 / 112 = 0.25 from neutral, which gives 0.5 after
  // doubling.
  for (std::size_t i = 0; i + 1 < chroma.size(); i += 14) {
    distance +=
        (std::abs(double(chroma[i]) - 128.0) + std::abs(double(chroma[i + 1]) - 128.0)) / 112.0;
    ++pairs;
  }
  s.colorfulness = thousandths(pairs == 0 ? 0.0 : 2.0 * distance / double(pairs));
  return s;
}

// Returns half-open index spans that cover every sample without gaps. A cut needs a jump from
// under 0.3 to over 0.35, so a long stretch of high motion cuts once, at its start: 0, 0.05, 0.6,
// 0.5, 0.02 gives (0, 2) and (2, 5).
std::vector<std::pair<std::size_t, std::size_t>> shot_spans(std::span<const float> c) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  const std::size_t n = c.size();
  if (n == 0) return out;
  std::size_t s = 0;
  for (std::size_t k = 1; k < n; ++k)
    if (c[k] > 0.35f && c[k - 1] < 0.3f) {
      out.emplace_back(s, k);
      s = k;
    }
  out.emplace_back(s, n);
  return out;
}

std::vector<Shot> shots_of(std::span<const Sample> samples,
                           std::span<const std::vector<std::string>> colours,
                           std::int64_t duration) {
  std::vector<float> changes;
  for (const Sample& s : samples) changes.push_back(s.second.motion);
  const auto spans = shot_spans(changes);
  std::vector<Shot> out;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const auto [s, e] = spans[i];
    const auto part = samples.subspan(s, e - s);
    float motion = 0;
    // The first sample's motion measures the change across the cut, not movement inside the shot,
    // so it is left out. A shot of one sample keeps 0 and reads as "still".
    if (e - s > 1) motion = mean_of(part.subspan(1), [](const FrameStats& f) { return f.motion; });
    const float brightness = mean_of(part, [](const FrameStats& f) { return f.brightness; });
    const float sharpness = mean_of(part, [](const FrameStats& f) { return f.sharpness; });
    const float colourfulness = mean_of(part, [](const FrameStats& f) { return f.colorfulness; });
    Shot shot;
    shot.camera = camera_word(motion);
    shot.focus = focus_word(sharpness);
    shot.light = light_word(brightness);
    shot.colour = colour_word(colourfulness);
    shot.brightness = rounded(brightness);
    shot.sharpness = rounded(sharpness);
    shot.motion = rounded(motion);
    shot.flags = media_index::picture_problem_words(part);
    // Shots join up: each ends at the next one's first sample, the first reaches back to 0 and the
    // last runs on to the file's end. Here `e` is a valid index only when another span follows.
    shot.start_us = i == 0 ? std::min<std::int64_t>(samples[s].first, 0) : samples[s].first;
    shot.end_us = i + 1 < spans.size() ? samples[e].first : std::max(samples[s].first, duration);
    out.push_back(std::move(shot));
  }
  // Main colours: each sample's names counted over the shot's time, most frequent first.
  for (Shot& shot : out) {
    std::vector<std::pair<std::string, std::size_t>> counted;
    for (std::size_t k = 0; k < samples.size() && k < colours.size(); ++k) {
      const std::int64_t t = samples[k].first;
      // A picture's shot has equal start and end, and a half-open test would leave its only sample
      // out.
      const bool inside =
          shot.end_us <= shot.start_us ? t >= shot.start_us : t >= shot.start_us && t < shot.end_us;
      if (!inside) continue;
      for (const std::string& name : colours[k]) {
        auto it = std::ranges::find(counted, name, &std::pair<std::string, std::size_t>::first);
        if (it == counted.end())
          counted.emplace_back(name, 1);
        else
          ++it->second;
      }
    }
    // The stable sort keeps equally frequent names in the order they were first seen, so the two
    // names kept don't vary between runs.
    std::ranges::stable_sort(counted, std::ranges::greater{},
                             &std::pair<std::string, std::size_t>::second);
    for (std::size_t k = 0; k < counted.size() && k < 2; ++k)
      shot.colours.push_back(counted[k].first);
  }
  return out;
}

std::vector<Range> usable_ranges(std::span<const Sample> samples, std::int64_t duration) {
  std::vector<Range> out;
  const auto good = [](const FrameStats& f) {
    return f.brightness >= 0.04f && f.sharpness >= 0.04f && f.motion < 0.3f;
  };
  // A run of exactly one second is kept. A still picture's run has no length and yields no range.
  const auto keep = [&](std::int64_t a, std::int64_t b) {
    if (b - a >= 1'000'000) out.push_back(Range{a, b});
  };
  // The start of the good run being walked; none between runs.
  bool in_run = false;
  std::int64_t run_start = 0;
  for (const Sample& s : samples) {
    if (good(s.second)) {
      if (!in_run) run_start = s.first;
      in_run = true;
    } else if (in_run) {
      // The run ends at the time of the first bad sample: good at 250,000 and 750,000, bad at
      // 1,250,000 gives a range of 1,000,000 µs.
      keep(run_start, s.first);
      in_run = false;
    }
  }
  // An open run means there was at least one sample, so back() is valid here.
  if (in_run) keep(run_start, std::max(samples.back().first, duration));
  return out;
}

}  // namespace qm_mcp::footage

namespace qm_mcp::media_index {

// The problem words read the samples with the shots' own means.
std::vector<std::string> picture_problem_words(std::span<const Sample> samples) {
  std::vector<std::string> out;
  if (samples.empty()) return out;
  const float brightness =
      footage::mean_of(samples, [](const footage::FrameStats& f) { return f.brightness; });
  const float sharpness =
      footage::mean_of(samples, [](const footage::FrameStats& f) { return f.sharpness; });
  const float contrast =
      footage::mean_of(samples, [](const footage::FrameStats& f) { return f.contrast; });
  // A black picture has no detail to judge, so it is called "too dark" but not "blurry".
  if (brightness >= 0.04f && sharpness < 0.1f) out.emplace_back("blurry");
  if (brightness < 0.25f) out.emplace_back("too dark");
  if (brightness > 0.9f && contrast < 0.15f) out.emplace_back("too bright");
  // Skips the sample at the cut, as shots_of does; subspan(1) relies on the early return for an
  // empty span.
  const auto later = samples.subspan(1);
  if (!later.empty()) {
    const float m = footage::mean_of(later, [](const footage::FrameStats& f) { return f.motion; });
    float spread = 0;
    for (const Sample& s : later) spread += (s.second.motion - m) * (s.second.motion - m);
    const float deviation = std::sqrt(spread / static_cast<float>(later.size()));
    // Strong motion counts at once, weaker motion only when uneven. Motions of 0.02, 0.02 and 0.2
    // have a mean of 0.08 and a deviation of about 0.085, above 0.048, so they are shaky; a
    // constant 0.1 is not.
    if (m >= 0.25f || (m >= 0.06f && deviation >= 0.6f * m)) out.emplace_back("shaky");
  }
  return out;
}

}  // namespace qm_mcp::media_index
