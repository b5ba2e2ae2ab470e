// reference_study: decode the chosen part of the reference once, sample it as small grey
// pictures at up to 15 a second, find its transitions, cuts, shots, impacts and beat, then pick
// key frames, decode them and answer with captioned pictures and the measurement as JSON.
#include <algorithm>
#include <cctype>
#include <compare>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "qm/engine/decode/probe.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/export/thumbnail.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/host/animation_video.hpp"
#include "tools/reference/reference.hpp"

namespace qm_mcp::reference {

using nlohmann::json;

namespace {

// The least time between two samples. Real gaps depend on the source's frames: at 30 fps every
// second frame is kept, and so it is at 24 fps, which gives 12 samples a second.
constexpr double sample_step = 1.0 / 15.0;

// Shrinks by averaging the block of source pixels under each output pixel, so fine noise mostly
// evens out before pictures are compared. The width is kept between 2 and 256 and the height
// follows the shape: 1920x1080 becomes 256x144.
GreyImage grey_of(const DecodedFrame& f) {
  const std::uint32_t w = f.width(), h = f.height();
  GreyImage g;
  g.width = std::min<std::uint32_t>(std::max<std::uint32_t>(w, 2), 256);
  g.height = std::max<std::uint32_t>(
      static_cast<std::uint32_t>(std::uint64_t{g.width} * h / std::max<std::uint32_t>(w, 1)), 2);
  g.bytes.assign(std::size_t{g.width} * g.height, 0);
  const auto luma = f.luma();
  for (std::uint32_t y = 0; y < g.height; ++y) {
    // Output row y covers source rows r0 up to but not including r1. The r0 + 1 keeps at least one
    // row when the source is smaller than the output, and the cap at h keeps the block inside the
    // picture; the columns work the same way.
    const std::uint64_t r0 = std::uint64_t{y} * h / g.height;
    const std::uint64_t r1 =
        std::min<std::uint64_t>(std::max(r0 + 1, std::uint64_t{y + 1} * h / g.height), h);
    for (std::uint32_t x = 0; x < g.width; ++x) {
      const std::uint64_t c0 = std::uint64_t{x} * w / g.width;
      const std::uint64_t c1 =
          std::min<std::uint64_t>(std::max(c0 + 1, std::uint64_t{x + 1} * w / g.width), w);
      std::uint64_t sum = 0, count = 0;
      for (std::uint64_t r = r0; r < r1; ++r)
        for (std::uint64_t c = c0; c < c1; ++c) {
          // Rows are taken as w bytes apart with no padding. A position past the end of the buffer
          // is skipped, and a block with no pixels at all comes out black.
          const std::size_t at = r * w + c;
          if (at >= luma.size()) continue;
          sum += luma[at];
          ++count;
        }
      g.bytes[std::size_t{y} * g.width + x] =
          static_cast<std::uint8_t>(sum / std::max<std::uint64_t>(count, 1));
    }
  }
  return g;
}

// The mean absolute difference per pixel, scaled to 0 to 1. Pictures of different sizes can't be
// matched pixel by pixel and count as a complete change.
float luma_change(const GreyImage& a, const GreyImage& b) {
  if (a.bytes.size() != b.bytes.size()) return 1.0f;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < a.bytes.size(); ++i)
    sum += static_cast<std::uint64_t>(std::abs(int{a.bytes[i]} - int{b.bytes[i]}));
  return static_cast<float>(sum) / static_cast<float>(std::max<std::size_t>(a.bytes.size(), 1)) /
         255.0f;
}

// Turns the encoder's error into text, which gives it the form shot_thumbs expects of a JpegMaker
// as well as serving content_blocks.
std::expected<std::vector<std::uint8_t>, std::string> jpeg_of(const DecodedFrame& f,
                                                              std::uint32_t width) {
  auto bytes = qm_engine::thumbnail::frame_to_jpeg(f, width);
  if (!bytes) return std::unexpected(qm_engine::thumbnail::fmt_error(bytes.error()));
  return std::move(*bytes);
}

std::string two_decimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The pattern must contain {}; without it `find` gives npos and `replace` throws.
std::string with_number(std::string_view pattern, std::size_t k) {
  std::string out(pattern);
  out.replace(out.find("{}"), 2, std::to_string(k));
  return out;
}

// A JSON string of a path's text, with invalid UTF-8 replaced.
std::string path_text(const std::string& path) {
  return json::parse(dispatch::compact_json(json(path))).get<std::string>();
}

// A moment that might become a key frame. A lower priority number is chosen sooner.
struct Candidate {
  std::string label;
  double time_s = 0;
  std::uint32_t priority = 0;
};

// The nearest of four shapes by plain difference in ratio, with ties going to the one tried first.
// A ratio of 0.75 is 0.05 from 4:5 and 0.1875 from 9:16, so it gives 4:5.
const char* canvas_of(double a) {
  struct Shape {
    const char* name;
    double ratio;
  };
  Shape best = std::abs(0.5625 - a) < std::abs(16.0 / 9.0 - a) ? Shape{"9:16", 0.5625}
                                                               : Shape{"16:9", 16.0 / 9.0};
  if (std::abs(1 - a) < std::abs(best.ratio - a)) best = {"1:1", 1.0};
  if (std::abs(0.8 - a) < std::abs(best.ratio - a)) best = {"4:5", 0.8};
  return best.name;
}

json rounded_array(std::span<const double> values) {
  json out = json::array();
  for (double v : rounded_hundredths(values)) out.push_back(v);
  return out;
}

// Sent to the reader word for word after the JSON. The field names it quotes are the keys that
// study, transition_rows and shot_rows write, and its kinds are the strings of kind_of, so rename
// them together.
constexpr std::string_view how_to_use =
    "\n\nHOW TO USE IT. Times are seconds (edit commands take microseconds: \u00d71000000). "
    "`transitions` are designed effects (light, burns, grain, brush wipes), each with start, "
    "peak and end: the peak goes on the cut. `same_shot_after: true` means the footage carries "
    "on under it (an effect over one take). When `kind` is \"overlay pack on black\", the file "
    "IS the effect: add it as media on a B-roll lane above the footage, `clip_modify {blend: "
    "\"screen\"}` (black drops out, only the light shows), and trim each effect to its "
    "start_s\u2013end_s with its peak_s on your cut \u2014 that reproduces it exactly. \"overlay "
    "with transparency\" (ProRes 4444, WebM with alpha) is even simpler: it already shows the "
    "footage where it's clear, so add it on a B-roll lane as it is (normal blend), trimmed the "
    "same way. Otherwise rebuild each from the frames: the closest clip_set_transition kind "
    "(light_scrawl, analog_flash, prism_flare, neon_burn, scribble, film_erase\u2026) at that "
    "length, or an overlay of your own with blend screen. Each shot's `layer_keyframes` is the "
    "camera move as a picture or video layer's keyframes from the move's start_s to end_s "
    "(scale about the centre; x_shift/y_shift are fractions of the canvas the content travels; "
    "rotation in degrees), with `move.easing` as the keyframe easing exactly (`{\"cubic_bezier\": "
    "{x1, y1, x2, y2}}`) \u2014 use `closest_named` when its error is about as small. "
    "`overshoots: true` means it lands past the target and settles (spring_bounce or back_out). "
    "Cuts become clip boundaries (or transitions where the frames blend); impacts are where to "
    "put a hit (a scale punch, a flash, an sfx); `rhythm` is the edit's beat (cut on it, pick "
    "music near that BPM). Things that move on their own (text, cards, icons) aren't in the "
    "camera numbers: read them off the frames (what enters, from where, in what order, how long "
    "each takes between frames) and build them with keyframes, animate_stagger, text animations "
    "and recipes. `measured` under 0.5 means flat frames (little texture): trust the frames over "
    "the numbers. Then check with reference_compare.";

// The chosen part of the reference, sampled: small grey pictures at up to 15 a second, and
// how many frames it holds.
struct Sampled {
  // In time order, with times counted from the file's first frame.
  std::vector<StudySample> samples;
  std::uint32_t source_w = 0, source_h = 0;
  // Set when a frame past the end of the chosen part was seen, which tells the reader there is
  // more to study.
  bool more_after = false;
  // Counts every decoded frame in the part and not just the sampled ones, since the frame rate is
  // worked out from it.
  std::uint64_t in_range = 0;
  double last_in_range = 0;
};

// 1. Decoding and sampling.
std::expected<Sampled, std::string> decode_samples(const std::string& path, const StudyArgs& a) {
  Sampled out;
  if (auto made = animation_video::make_for_call(path); !made)
    return std::unexpected(std::move(made.error()));
  auto decoder = qm_engine::decode::VideoDecoder::open(path, false);
  if (!decoder) return std::unexpected(decoder.error().text());
  out.source_w = decoder->width();
  out.source_h = decoder->height();
  DecodedFrame frame;
  // The first decoded frame's timestamp. Some files don't start at zero, and taking it off makes
  // `from` and `to` count from the first picture.
  std::optional<std::int64_t> zero;
  double next_sample = a.from;
  for (;;) {
    auto got = decoder->next_frame_into(frame);
    if (!got) return std::unexpected(got.error().text());
    // No error but no frame either means the end of the stream.
    if (!*got) break;
    if (!zero) zero = frame.time_us();
    const double t = static_cast<double>(frame.time_us() - *zero) / 1'000'000.0;
    // Earlier frames are still decoded, then passed over. The extra microsecond keeps a frame that
    // falls exactly on `from` from being lost to rounding.
    if (t + 0.000001 < a.from) continue;
    // `to` is inclusive. Decoding stops at the first frame past it, so a short part of a long file
    // doesn't cost a full decode.
    if (t > a.to) {
      out.more_after = true;
      break;
    }
    ++out.in_range;
    out.last_in_range = t;
    if (t + 0.000001 >= next_sample) {
      out.samples.push_back({t, grey_of(frame)});
      // Counted from the frame just taken and not from a fixed grid, so a late frame can't be
      // followed by a burst of samples to catch up.
      next_sample = t + sample_step;
    }
  }
  return out;
}

// 3. The series over the samples: luma change (L) and histogram distance (H) from the sample
// before, brightness (B) and time (t).
struct Series {
  // All five vectors have one entry per sample, and index i means the same sample in each. L[0]
  // and H[0] stay 0 because the first sample has nothing before it.
  std::vector<float> L, H;
  std::vector<Histogram> hist;
  std::vector<float> B;
  std::vector<double> t;
};

Series series_of(const std::vector<StudySample>& samples) {
  const std::size_t n = samples.size();
  Series s;
  s.L.assign(n, 0.0f);
  s.H.assign(n, 0.0f);
  s.hist.reserve(n);
  // Each histogram is made once and kept: the loop below uses it for two neighbouring distances,
  // and transition_rows compares across a run with it.
  for (const StudySample& sample : samples) s.hist.push_back(grey_histogram(sample.grey.bytes));
  for (std::size_t i = 1; i < n; ++i) {
    s.L[i] = luma_change(samples[i - 1].grey, samples[i].grey);
    s.H[i] = histogram_distance(s.hist[i - 1], s.hist[i]);
  }
  s.B = frame_brightness(samples);
  s.t = sample_times(samples);
  return s;
}

// Runs of samples that change far past the median, bridging one quiet sample.
std::vector<TransitionRun> changing_runs(const std::vector<float>& L, std::size_t n) {
  // Leaves out the filler at L[0], so L must have at least one entry. study makes sure of that by
  // refusing an empty sample list.
  const float m = median_f32(std::vector<float>(L.begin() + 1, L.end()));
  // The threshold follows how busy the footage is: a median change of 0.02 sets it at 0.08. Calm
  // footage with a median up to 0.0125 gets the floor of 0.05, so small flickers don't count.
  const float T = std::max(4 * std::max(m, 0.004f), 0.05f);
  const std::vector<bool> flags = change_flags(L, {0, n}, T);
  std::vector<TransitionRun> runs;
  // From a flagged sample, the run reaches on while the next or the next but one is flagged too.
  // Flags at 3, 4 and 6 make one run from 3 to 6; two quiet samples in a row end it.
  for (std::size_t i = 1; i < n;) {
    if (!flags[i]) {
      ++i;
      continue;
    }
    const std::size_t s = i;
    std::size_t e = i;
    std::size_t j = i + 1;
    while (j < n) {
      if (flags[j]) {
        e = j;
        ++j;
      } else if (j + 1 < n && flags[j + 1]) {
        e = j + 1;
        j += 2;
      } else {
        break;
      }
    }
    // A single changed sample is no run: a hard cut looks like that, and find_cuts deals with it.
    // The peak is a placeholder until pick_peaks sets it.
    if (e > s) runs.push_back({s, e, s});
    i = e + 1;
  }
  return runs;
}

// A run widens while the frames at its ends are brighter than the footage either side.
void widen_to_brightness(std::vector<TransitionRun>& runs, const std::vector<float>& B,
                         std::size_t n) {
  for (TransitionRun& r : runs) {
    // The footage before is judged from up to eight samples that end short of the run: a start of
    // 20 reads 10 to 17. The gap leaves out samples that may already be glowing.
    const std::size_t wlo = r.start >= 10 ? r.start - 10 : 0;
    const std::size_t whi = r.start >= 2 ? r.start - 2 : 0;
    const float before = median_f32(window_values(B, {wlo, std::max(wlo, whi)}, n));
    if (r.start >= 2)
      while (r.start > 1 && B[r.start - 1] > before + 0.02f) --r.start;
    // The same on the far side: an end of 20 reads 22 to 29, less where the series stops. The
    // level is taken before the end moves, so widening can't shift its own target.
    const float after = median_f32(window_values(B, {r.end + 2, r.end + 10}, n));
    // Moves the end on until its brightness has settled, which is why later steps treat r.end as
    // the first sample after the effect. It stops at the last sample at the latest.
    if (r.end + 1 < n && B[r.end] > after + 0.02f)
      while (r.end < n - 1 && B[r.end] > after + 0.02f) ++r.end;
  }
}

std::vector<TransitionRun> merge_close_runs(std::vector<TransitionRun> runs) {
  // Merging looks back at just the last merged run, so the runs must be in order of start.
  std::stable_sort(runs.begin(), runs.end(), [](const TransitionRun& x, const TransitionRun& y) {
    return x.start < y.start;
  });
  std::vector<TransitionRun> merged;
  for (const TransitionRun& r : runs) {
    // Runs up to four samples apart are one effect: after a run ending at 10, one that starts at
    // 14 joins it and one at 15 stands alone.
    if (!merged.empty() && r.start <= merged.back().end + 4) {
      // Widened runs can overlap, so the later one may end first; the larger end is kept.
      merged.back().end = std::max(merged.back().end, r.end);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

// A run's peak: its brightest frame where it flashes, else its largest change.
void pick_peaks(std::vector<TransitionRun>& runs, const Series& series, std::size_t n) {
  const std::vector<float>& B = series.B;
  const std::vector<float>& L = series.L;
  for (TransitionRun& r : runs) {
    const std::size_t s = r.start, e = r.end;
    // The level to beat is the average of the sample before the run and the one at its end, both
    // outside the effect's bright part.
    const float base = 0.5f * (B[s == 0 ? 0 : s - 1] + B[std::min(e, n - 1)]);
    std::size_t b = s;
    // Looks at the first sample even when the run is empty. Equal values move the peak to the
    // later sample, here and in the search by change below.
    for (std::size_t i = s; i < std::max(e, s + 1) && i < n; ++i)
      if (B[i] >= B[b]) b = i;
    // A rise of more than 0.1 makes it a flash, and the brightest frame is the peak. Otherwise
    // brightness says little, and the largest change marks where the picture turns over.
    if (B[b] > base + 0.1f) {
      r.peak = b;
    } else if (e > s + 1) {
      std::size_t p = s;
      for (std::size_t i = s; i < e; ++i)
        if (L[i] >= L[p]) p = i;
      r.peak = p;
    } else {
      r.peak = s;
    }
  }
}

// 4. Transitions.
std::vector<TransitionRun> find_transitions(const Series& series, std::size_t n) {
  std::vector<TransitionRun> runs = changing_runs(series.L, n);
  widen_to_brightness(runs, series.B, n);
  runs = merge_close_runs(std::move(runs));
  pick_peaks(runs, series, n);
  return runs;
}

// 5. Cuts: a histogram jump far past its neighbours', outside the transitions.
std::vector<std::size_t> find_cuts(const std::vector<float>& H,
                                   const std::vector<TransitionRun>& runs, std::size_t n) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < n; ++i) {
    const float d = H[i];
    // The typical jump around sample i, from up to four samples either side and without i itself.
    // For i = 10 that is 6 to 9 and 11 to 14.
    const float local =
        median_f32(neighbour_values(H, i, {i - std::min<std::size_t>(i, 4), std::min(i + 5, n)}));
    const float level = std::max(local, 0.02f);
    // A cut must be large in itself and stand out. Where the neighbours' median is 0.15 in fast
    // motion, the jump has to pass 0.45. A second jump less than four samples after an accepted
    // cut is ignored.
    if (d > 0.3f && d > 3 * level && (cuts.empty() || i - cuts.back() >= 4)) cuts.push_back(i);
  }
  // Changes inside a run, or one sample beside it, belong to the transition. This is the margin
  // near_run and excluded_indices use, so keep the three alike.
  std::erase_if(cuts, [&](std::size_t c) {
    return std::any_of(runs.begin(), runs.end(),
                       [&](const TransitionRun& r) { return r.start <= c + 1 && c <= r.end + 1; });
  });
  return cuts;
}

// 7. Shots: the stretches between cuts and transitions.
std::vector<ShotSpan> shot_spans_between(const std::vector<std::size_t>& cuts,
                                         const std::vector<TransitionRun>& runs, std::size_t n) {
  auto spans = cut_spans(cuts);
  for (const TransitionRun& r : runs) spans.emplace_back(r.start, r.end);
  std::sort(spans.begin(), spans.end());
  std::vector<ShotSpan> shot_spans;
  // Everything before the cursor is already in a shot or a transition. With 20 samples, a cut at 5
  // and a run from 9 to 12, the shots are 0 to 5, 5 to 9 and 12 to 20, ends exclusive.
  std::size_t cursor = 0;
  for (const auto& [lo, hi] : spans) {
    if (cursor < lo) shot_spans.push_back({cursor, lo});
    // Never moves back, so a cut or run inside ground already covered can't open a shot there.
    cursor = std::max(cursor, hi);
  }
  if (cursor < n) shot_spans.push_back({cursor, n});
  return shot_spans;
}

// 8. Dark-file test: outside its transitions the file is mostly black.
bool dark_outside_runs(const std::vector<float>& B, const std::vector<TransitionRun>& runs,
                       std::size_t n) {
  // Without any effects in it, dark footage is just dark and not an overlay pack.
  if (runs.empty()) return false;
  const auto outside = values_outside_runs(B, {0, n}, runs);
  const auto near_black =
      std::count_if(outside.begin(), outside.end(), [](float v) { return v < 0.08f; });
  // At least 60% of the samples outside the runs must be under 0.08, in whole numbers: 6 of 10
  // passes and 5 of 10 doesn't. If the runs cover everything there is nothing to judge by, and the
  // answer is no.
  return !outside.empty() && 10 * static_cast<std::size_t>(near_black) >= 6 * outside.size();
}

// 9. Impacts: peaks of change two deviations past the mean, away from cuts and transitions.
std::vector<double> find_impacts(const Series& series, const std::vector<std::size_t>& cuts,
                                 const std::vector<TransitionRun>& runs, std::size_t n) {
  const std::vector<float>& L = series.L;
  const std::vector<double>& t = series.t;
  std::vector<double> impacts;
  const auto excluded = excluded_indices(cuts, runs);
  const auto is_excluded = [&](std::size_t i) {
    return std::find(excluded.begin(), excluded.end(), i) != excluded.end();
  };
  // L[0] is cut off, so the second argument says that the first value left belongs to sample 1.
  const auto V = values_not_excluded(std::span<const float>(L).subspan(1), 1, excluded);
  // Under five values, a mean and deviation say too little, so no impacts are reported.
  if (V.size() < 5) return impacts;
  float mu = 0;
  for (float v : V) mu += v;
  mu /= static_cast<float>(V.size());
  float var = 0;
  for (float v : V) var += (v - mu) * (v - mu);
  const float sigma = std::sqrt(var / static_cast<float>(V.size()));
  // The level comes from the ordinary samples alone, so big cuts and effects can't push it out of
  // reach. A mean of 0.02 and a deviation of 0.03 put it at 0.08.
  const float level = mu + 2 * sigma;
  for (std::size_t i = 1; i < n; ++i) {
    if (is_excluded(i)) continue;
    const float v = L[i];
    // Equal neighbours still count as a peak, so a flat top passes at several samples; the
    // quarter-second gap below keeps them from being reported one after another.
    const bool peak = v >= L[i - 1] && (i + 1 == n || v >= L[i + 1]);
    // The fixed 0.04 holds even where the footage is so still that two deviations come to almost
    // nothing. Written as !(v > level), the test also turns away a NaN.
    if (!peak || !(v > level) || !(v > 0.04f)) continue;
    if (!impacts.empty() && t[i] - impacts.back() < 0.25) continue;
    impacts.push_back(t[i]);
  }
  return impacts;
}

// 12. Kind.
std::string kind_of(const std::string& path, std::size_t n, bool dark) {
  if (n == 1) return "picture";
  if (qm_engine::probe::media_has_alpha(path)) return "overlay with transparency";
  if (dark) return "overlay pack on black";
  std::string ext = std::filesystem::path(path).extension().string();
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".gif") return "gif";
  return "video";
}

// Key frames: candidates by priority (transition peaks first, an even spread last), then the
// first `frames` of them not too close to one chosen already, in time order.
std::vector<KeyFrame> choose_key_frames(const std::vector<TransitionTimes>& transition_times,
                                        const std::vector<StudyShot>& shots,
                                        const std::vector<double>& impacts, std::uint32_t frames,
                                        double first, double studied_end) {
  std::vector<Candidate> cands;
  for (std::size_t k = 0; k < transition_times.size(); ++k) {
    const TransitionTimes& tt = transition_times[k];
    // transition_rows looks this label up to find the peak's picture, so its wording and its count
    // from 1 are fixed by that search.
    cands.push_back({with_number("transition {} peak", k + 1), tt.peak_s, 0});
    cands.push_back(
        {with_number("transition {} building", k + 1), (tt.start_s + tt.peak_s) * 0.5, 1});
    cands.push_back(
        {with_number("transition {} clearing", k + 1), (tt.peak_s + tt.end_s) * 0.5, 1});
    cands.push_back({with_number("transition {} just before", k + 1), tt.start_s - 0.03, 3});
  }
  for (std::size_t k = 0; k < shots.size(); ++k) {
    const StudyShot& s = shots[k];
    const double length = s.end_s - s.start_s;
    // A little way into the shot, to keep off its first edge: a quarter of its length, but at most
    // 0.1 s. A 0.2 s shot is read 0.05 s in.
    cands.push_back(
        {with_number("shot {} start", k + 1), s.start_s + std::min(0.25 * length, 0.1), 2});
    if (const auto& c = s.move.curve)
      cands.push_back({with_number("shot {} mid-move", k + 1), (c->start_s + c->end_s) * 0.5, 2});
    // A shorter shot is covered by its start frame. The 0.1 s keeps this one on the near side of
    // the next cut.
    if (length > 0.6) cands.push_back({with_number("shot {} end", k + 1), s.end_s - 0.1, 3});
  }
  for (double at : impacts) cands.push_back({"impact", at, 3});
  // The middle of each of `frames` equal slots: four over 0 to 8 s fall at 1, 3, 5 and 7. They
  // come last and fill the places the events leave free.
  for (std::uint32_t i = 0; i < frames; ++i)
    cands.push_back({"even spread", first + (i + 0.5) * (studied_end - first) / frames, 4});
  std::stable_sort(cands.begin(), cands.end(), [](const Candidate& x, const Candidate& y) {
    if (x.priority != y.priority) return x.priority < y.priority;
    // strong_order ranks all doubles, NaN included, where a plain < could break the consistent
    // order the sort relies on.
    return std::strong_order(x.time_s, y.time_s) < 0;
  });
  std::vector<KeyFrame> chosen;
  for (const Candidate& c : cands) {
    if (chosen.size() >= frames) break;
    // Pictures under 0.06 s apart would look nearly alike. A peak at 2.00 rules out a candidate at
    // 2.05, so fewer than `frames` may be chosen.
    const bool close = std::any_of(chosen.begin(), chosen.end(), [&](const KeyFrame& k) {
      return std::abs(k.time_s - c.time_s) < 0.06;
    });
    if (!close) chosen.push_back({c.time_s, c.label});
  }
  std::stable_sort(chosen.begin(), chosen.end(), [](const KeyFrame& x, const KeyFrame& y) {
    return std::strong_order(x.time_s, y.time_s) < 0;
  });
  return chosen;
}

// The content blocks: each key frame as a captioned picture, then the study and how to use it.
json content_blocks(const std::vector<KeyFrame>& chosen, const std::vector<DecodedFrame>& decoded,
                    const json& o) {
  json content = json::array();
  // Picture i belongs to key frame i, so the two lists must keep the same order; the shorter one
  // sets how many are shown.
  for (std::size_t i = 0; i < std::min(chosen.size(), decoded.size()); ++i) {
    auto jpeg = jpeg_of(decoded[i], 512);
    // Checked before the caption is written, so a picture that can't be encoded doesn't leave a
    // caption with nothing under it.
    if (!jpeg) continue;
    content.push_back({{"type", "text"},
                       {"text", "Reference at " + two_decimals(chosen[i].time_s) + " s (" +
                                    chosen[i].label + "):"}});
    content.push_back(
        {{"type", "image"}, {"data", base64_encode(*jpeg)}, {"mimeType", "image/jpeg"}});
  }
  content.push_back(
      {{"type", "text"}, {"text", dispatch::compact_json(o) + std::string(how_to_use)}});
  return content;
}

}  // namespace

// The view points at a string literal, so it stays valid for as long as the program runs.
std::string_view study_instructions() { return how_to_use; }

// The steps run one after another, each on the results of those before. A failure to find, open or
// decode the source, or to get the key frames, ends the call with its text.
Answer study(ToolHost& host, const json& args, Download download) {
  const json* source = args.is_object() && args.contains("source") ? &args["source"] : nullptr;
  if (!source || !source->is_string())
    return std::unexpected("source is required: a file path, an https link or a media id");
  auto path = resolve_source(host, source->get<std::string>(), download);
  if (!path) return std::unexpected(std::move(path.error()));
  const StudyArgs a = study_args(args);
  host.task_progress("reference_study", 0.05f);

  auto sampled = decode_samples(*path, a);
  if (!sampled) return std::unexpected(std::move(sampled.error()));
  const std::vector<StudySample>& samples = sampled->samples;
  // Happens when the chosen part starts after the last frame. The steps below take a first sample
  // for granted, as t.front() does.
  if (samples.empty()) return std::unexpected("no frames in that part of the reference");
  host.task_progress("reference_study", 0.5f);

  const std::size_t n = samples.size();
  const Series series = series_of(samples);
  const std::vector<double>& t = series.t;
  const std::vector<TransitionRun> runs = find_transitions(series, n);
  // The runs have to be known first, since a jump inside a transition isn't a cut.
  const std::vector<std::size_t> cuts = find_cuts(series.H, runs, n);
  const std::vector<double> cut_times = times_of(cuts, t);

  // 6. Transitions in seconds.
  const std::vector<TransitionTimes> transition_times = transition_span_times(runs, t, n);

  // 10. Frame rate and studied span (needed by the shots).
  const double first = t.front();
  std::optional<double> fps;
  double frame_duration = 0;
  if (sampled->in_range >= 2 && sampled->last_in_range > first) {
    // Frames are one more than the gaps between them: 61 frames from 0 to 2 s give 60 / 2 = 30.
    // With a single frame, or no time between them, the rate stays unknown.
    fps = static_cast<double>(sampled->in_range - 1) / (sampled->last_in_range - first);
    frame_duration = 1 / *fps;
  }
  // The last frame stays on screen for its own length, so the part ends one frame after that
  // frame's time. With no known rate nothing is added.
  const double studied_end = sampled->last_in_range + frame_duration;

  const std::vector<StudyShot> shots =
      shot_spans_measure(shot_spans_between(cuts, runs, n), samples, t, studied_end);
  host.task_progress("reference_study", 0.75f);

  const bool dark = dark_outside_runs(series.B, runs, n);
  const std::vector<double> impacts = find_impacts(series, cuts, runs, n);

  // 11. Rhythm.
  std::vector<double> beats = beat_times(cut_times, transition_times);
  // beat_times gives the cuts first and then the peaks, so they are put in time order here.
  std::sort(beats.begin(), beats.end());
  std::optional<CutRhythm> rhythm = cut_rhythm(beats);
  // Footage in one take may have too few cuts to show a beat, so its impacts are tried instead.
  if (!rhythm) rhythm = cut_rhythm(impacts);

  const std::string kind = kind_of(*path, n, dark);

  // A single sample has no shots or transitions worth choosing from, so the picture itself is the
  // one key frame.
  const std::vector<KeyFrame> chosen =
      n == 1 ? std::vector<KeyFrame>{{first, "the picture"}}
             : choose_key_frames(transition_times, shots, impacts, a.frames, first, studied_end);
  auto decoded = frames_at(*path, key_frame_times(chosen));
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  host.task_progress("reference_study", 0.95f);

  // The study object.
  const std::uint32_t source_w = sampled->source_w, source_h = sampled->source_h;
  json o = json::object();
  // The floor of 1 keeps a source that reports no height from dividing by zero.
  const double aspect = static_cast<double>(source_w) / std::max<std::uint32_t>(source_h, 1);
  o["aspect"] = two_decimals(aspect);
  o["canvas"] = canvas_of(aspect);
  o["cuts"] = rounded_array(cut_times);
  // Rounded to a whole number, so 29.97 is reported as 30; null when it couldn't be worked out.
  o["fps"] = fps ? json(std::round(*fps)) : json(nullptr);
  o["frames"] = key_frame_rows(chosen);
  o["impacts_s"] = rounded_array(impacts);
  o["kind"] = kind;
  o["more_after"] = sampled->more_after;
  o["palette"] = frame_palette(*decoded);
  o["rhythm"] = rhythm ? json{{"bpm", rhythm->bpm}, {"every_s", rhythm->every_s}} : json(nullptr);
  o["shots"] = shot_rows(shots, 0);
  o["size"] = json::array({source_w, source_h});
  o["source"] = path_text(*path);
  const double span[2] = {first, studied_end};
  o["studied_s"] = rounded_array(span);
  o["transitions"] =
      transition_rows(runs, transition_times, 0, n, series.B, chosen, *decoded, series.hist);
  // The thumbs are an extra: if their frames can't be decoded, or none can be encoded, the key is
  // left out and the rest of the answer stands.
  if (a.shot_frames) {
    // One time per shot, in the order of `shots`, so the thumb numbers agree with the rows.
    const auto mids = shot_mid_times(shots);
    if (auto thumbs_frames = frames_at(*path, mids)) {
      auto thumbs = shot_thumbs(*thumbs_frames, 0, jpeg_of);
      if (!thumbs.empty()) o["thumbs"] = std::move(thumbs);
    }
  }

  json answer = json::object();
  // The study is turned into text here, so anything added to `o` after this wouldn't reach the
  // answer.
  answer["content"] = content_blocks(chosen, *decoded, o);
  return answer;
}

}  // namespace qm_mcp::reference
