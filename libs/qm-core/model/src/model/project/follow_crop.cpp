/*
 * Turns tracked subject positions into pan keys that keep a cropped picture's window on the
 * subject. media_crop_window works out what share of the picture the window shows on each axis,
 * follow_pan_keys smooths the samples and decides when the window moves, and clip_follow_keys
 * places those moves on a clip's own time. Positions and window sizes are shares of the picture,
 * while pans run from -1 to 1.
 */
#include "qm/core/model/project/follow_crop.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::model::project {
namespace {

constexpr float kCovers = 0.999f;     // a window this large shows the whole axis
constexpr float kDeadZone = 0.18f;    // share of the window the subject may stray
constexpr double kGlide = 0.6;        // seconds a move takes
constexpr double kSmoothing = 0.5;    // seconds either side of a sample

// Needs a non-empty list and reorders it. An even count gives the higher of the two middle values:
// 1, 2, 3, 4 gives 3.
float upper_median(std::vector<float>& values) {
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), mid, values.end());
  return *mid;
}

}  // namespace

// The shorter side is 1080 and the longer one is rounded up to an even number: 16:9 gives 1920,
// while 9:8 gives 1215 and so 1216. A zero side counts as 1, and the upper cap is itself even.
std::pair<std::uint32_t, std::uint32_t> pixel_canvas(const Aspect& aspect) {
  const auto [w, h] = aspect.sides();
  const std::uint64_t sw = std::max<std::uint64_t>(w, 1), sh = std::max<std::uint64_t>(h, 1);
  const auto even_long = [](std::uint64_t longer, std::uint64_t shorter) {
    const std::uint64_t v = ((1080 * longer / shorter) + 1) & ~std::uint64_t{1};
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFEu));
  };
  if (sw == sh) return {1080, 1080};
  if (sw > sh) return {even_long(sw, sh), 1080};
  return {1080, even_long(sh, sw)};
}

// Centres a window of size c on v, then stops it at the picture's edges: with c 0.4, v 0.5 gives 0
// and v 0.9 gives 1. The early return also keeps the division away from zero as c nears 1.
float pan_of(float v, float c) {
  if (c >= kCovers) return 0;
  const float o = std::clamp(v - c / 2, 0.0f, 1 - c);
  return 2 * o / (1 - c) - 1;
}

// Undoes pan_of wherever the edges did not stop the window: pan 1 with c 0.4 puts the centre at
// 0.8.
float window_centre(float pan, float c) { return (pan + 1) * (1 - c) / 2 + c / 2; }

// Compares the shape of the box in canvas pixels with the picture's shape; the axis with too much
// picture gets a share below 1. A 16:9 picture filling a 9:16 canvas shows about 0.316 of its
// width and all its height. Empty when the media or its size is unknown.
std::optional<std::pair<float, float>> media_crop_window(const Project& project,
                                                         const clip::Clip& clip, float box_w,
                                                         float box_h) {
  const media::MediaRef* media = media_of(project, clip);
  if (!media || !media->width || !media->height) return std::nullopt;
  const auto [cw, ch] = pixel_canvas(project.aspect);
  const double box = double(box_w) * cw / std::max(double(box_h) * ch, 1.0);
  const double picture = double(*media->width) / std::max<double>(*media->height, 1);
  return std::pair{static_cast<float>(std::min(box / picture, 1.0)),
                   static_cast<float>(std::min(picture / box, 1.0))};
}

std::vector<PanKey> follow_pan_keys(std::span<const SubjectSample> samples, float cw, float ch) {
  std::vector<PanKey> keys;
  if (samples.empty()) return keys;
  // Each position becomes the median of those within half a second of it. Samples in time order
  // (as tracks come) have those in a window that slides along, so hours of samples cost no more
  // than minutes do for each one.
  std::vector<SubjectSample> smooth(samples.begin(), samples.end());
  std::vector<float> xs, ys;
  const bool ordered = std::ranges::is_sorted(samples, {}, &SubjectSample::t);
  const auto near = [&](const SubjectSample& s, double t) {
    return std::abs(s.t - t) <= kSmoothing;
  };
  std::size_t lo = 0, hi = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    xs.clear();
    ys.clear();
    const double t = samples[i].t;
    if (ordered) {
      while (lo < i && !near(samples[lo], t)) ++lo;
      while (hi < samples.size() && near(samples[hi], t)) ++hi;
    }
    // Unordered samples are scanned in full, so the time check is still needed here. A sample with
    // a finite time is near itself, which gives upper_median the value it needs.
    for (std::size_t k = ordered ? lo : 0; k < (ordered ? hi : samples.size()); ++k)
      if (near(samples[k], t)) {
        xs.push_back(samples[k].x);
        ys.push_back(samples[k].y);
      }
    smooth[i].x = upper_median(xs);
    smooth[i].y = upper_median(ys);
  }
  const auto pans = [&](const SubjectSample& s) {
    return PanKey{s.t, pan_of(s.x, cw), pan_of(s.y, ch)};
  };
  keys.push_back(pans(smooth.front()));
  if (cw >= kCovers && ch >= kCovers) return keys;
  double next = smooth.front().t;
  for (std::size_t i = 1; i < smooth.size(); ++i) {
    const SubjectSample& s = smooth[i];
    if (s.t < next) continue;
    const PanKey last = keys.back();
    // The allowed stray scales with the window: at cw 0.4 the subject may be 0.072 from the
    // centre. Leaving it on either axis aims both axes anew.
    const bool strays_x =
        cw < kCovers && std::abs(s.x - window_centre(last.px, cw)) > kDeadZone * cw;
    const bool strays_y =
        ch < kCovers && std::abs(s.y - window_centre(last.py, ch)) > kDeadZone * ch;
    if (!strays_x && !strays_y) continue;
    // Repeating the old pan here holds the window still until this moment; otherwise the move
    // would stretch back to the previous key.
    keys.push_back(PanKey{s.t, last.px, last.py});
    PanKey to = pans(s);
    to.t = s.t + kGlide;
    keys.push_back(to);
    // Samples that fall inside the glide are skipped, so the keys stay in time order when the
    // samples are.
    next = to.t;
  }
  return keys;
}

// Key times go from seconds in the source to microseconds from the clip's start: with source_in at
// 10 s, a key at 12 s enters the time map as 2,000,000. Keys outside the clip are dropped.
std::vector<ClipPanKey> clip_follow_keys(const clip::Clip& clip,
                                         std::span<const SubjectSample> samples, float cw,
                                         float ch) {
  std::vector<ClipPanKey> out;
  const timing::TimeMap map = clip.time_map();
  const double source_in_s = double(clip.source_in.us) / 1e6;
  const double duration = double(clip.duration.us);
  for (const PanKey& k : follow_pan_keys(samples, cw, ch)) {
    // Keys up to a millisecond early are let through, and the clamp below moves a negative offset
    // to zero.
    if (k.t < source_in_s - 0.001) continue;
    const double offset = timing::timeline_offset(map, (k.t - source_in_s) * 1e6);
    // Written as a negation so that a NaN offset is dropped too.
    if (!(offset <= duration)) continue;
    const double at = std::clamp(offset, 0.0, duration);
    const double whole = std::trunc(at);
    // Casting a double beyond the int64 range is undefined, so huge values become the maximum
    // instead.
    const std::int64_t us = whole >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
                                            : static_cast<std::int64_t>(whole);
    out.push_back(ClipPanKey{Time::from_us(us), k.px, k.py});
  }
  return out;
}

}  // namespace qm_core::model::project
