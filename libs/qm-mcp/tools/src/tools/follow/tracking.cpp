/*
 * Follows an outlined part of a video layer through its source picture and converts points between
 * the layer's own space, the source picture and the canvas, which are measured in fractions.
 * `track_region` maps the outline into the source at the key moment, runs the engine's tracker
 * once per direction from there, and pairs each result with the layer's placement at that time. A
 * caller then uses `point_at` to carry a point from the key moment to a sample, and `to_canvas`
 * with that sample's placement to put it on the canvas. Samples only make sense together with
 * their track's key placement, centre and aspect.
 */
#include "tools/follow/tracking.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "qm/core/model/clip/time_map.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "qm/engine/track/region_tracker.hpp"

namespace qm_mcp::tracking {

namespace clip_model = qm_core::model::clip;
namespace timing = qm_core::model::timing;
using qm_core::Time;

namespace {

constexpr float kTiny = 0.000001f;
constexpr float kDegrees = 0.017453292f;
// In microseconds: a pass that ends more than 0.1 s from its goal counts as lost.
constexpr std::int64_t kLostBeyond = 100000;

// Keeps a divisor away from zero without changing its sign, so a mirrored map stays mirrored.
// Exactly zero becomes the positive minimum.
float safe_scale(float s) {
  if (std::abs(s) < kTiny) return s < 0 ? -kTiny : kTiny;
  return s;
}

// The layer's own space into the source picture through a placement: its map, then its turn.
Point into_source(const LayerPlacement& p, Point q) {
  // A mirrored axis has a negative scale and starts from the far edge: scale -1 and map 1 send 0.2
  // to 0.8.
  const float u = p.map_scale_x * q[0] + p.map_x;
  const float v = p.map_scale_y * q[1] + p.map_y;
  // The turn acts on the mapped point, inside the unit square. One quarter turn sends (0.2, 0.3)
  // to (0.3, 0.8).
  switch (p.quarter_turns % 4) {
    case 1:
      return {v, 1 - u};
    case 2:
      return {1 - u, 1 - v};
    case 3:
      return {1 - v, u};
    default:
      return {u, v};
  }
}

// The inverse of `into_source`.
Point out_of_source(const LayerPlacement& p, Point m) {
  Point r = m;
  // The turn was applied last going in, so it is undone first here: for one quarter turn, (0.3,
  // 0.8) goes back to (0.2, 0.3). Cases 1 and 3 aren't interchangeable, and a change to one
  // function needs the matching change in the other.
  switch (p.quarter_turns % 4) {
    case 1:
      r = {1 - m[1], m[0]};
      break;
    case 2:
      r = {1 - m[0], 1 - m[1]};
      break;
    case 3:
      r = {m[1], 1 - m[0]};
      break;
    default:
      break;
  }
  return {(r[0] - p.map_x) / safe_scale(p.map_scale_x),
          (r[1] - p.map_y) / safe_scale(p.map_scale_y)};
}

// The timeline moment of an offset into the clip: its last microsecond at most, its start below 1.
Time moment_of(const clip_model::Clip& clip, std::int64_t offset) {
  // Offsets may equal the full duration, which lies just past the last microsecond: 2,000,000 in a
  // clip that long becomes 1,999,999. A zero-length clip gives its start.
  const std::int64_t o = std::min(offset, clip.duration.us - 1);
  return Time{clip.start.us + (o < 1 ? 0 : o)};
}

std::int64_t rounded(double v) { return static_cast<std::int64_t>(std::llround(v)); }

}  // namespace

Point to_canvas(const LayerPlacement& p, Point own) {
  const float cx = p.box_x + p.box_width / 2, cy = p.box_y + p.box_height / 2;
  // Turned as the compositor turns a video quad: clockwise about its centre, in pixels (x
  // measured in canvas heights).
  const float a = p.canvas_aspect;
  // With aspect 2, a centred box of 0.5 by 0.5 and a 90 degree turn, own point (1, 0.5) has dx 0.5
  // and dy 0, and lands at (0.5, 1.0). Without the aspect factor it would stop at 0.75 and the
  // layer would look skewed.
  const float dx = (own[0] - 0.5f) * p.box_width * a, dy = (own[1] - 0.5f) * p.box_height;
  const float theta = p.rotation * kDegrees;
  const float c = std::cos(theta), s = std::sin(theta);
  return {cx + (dx * c - dy * s) / a, cy + dx * s + dy * c};
}

Point from_canvas(const LayerPlacement& p, Point canvas) {
  const float cx = p.box_x + p.box_width / 2, cy = p.box_y + p.box_height / 2;
  const float a = p.canvas_aspect;
  const float dx = (canvas[0] - cx) * a, dy = canvas[1] - cy;
  const float theta = p.rotation * kDegrees;
  const float c = std::cos(theta), s = std::sin(theta);
  // The same turn with the sign of the sine swapped, which undoes the one in `to_canvas`. The box
  // size is divided out only afterwards, since it was applied before the turn.
  const float ux = dx * c + dy * s, uy = -dx * s + dy * c;
  return {0.5f + ux / a / safe_scale(p.box_width), 0.5f + uy / safe_scale(p.box_height)};
}

LayerPlacement placement_of(const qm_engine::scene::ClipBox& box, const clip_model::Clip& clip,
                            float canvas_aspect) {
  LayerPlacement p;
  p.clip_id = box.clip;
  const auto& src = box.source;
  // The picture the layer shows is mirrored inside its own window.
  p.map_scale_x = clip.transform.flip_h ? -src[2] : src[2];
  // For a window starting at 0.2 and 0.6 wide, a flipped layer starts at 0.8 with scale -0.6, so
  // own 0 maps to 0.8 and own 1 to 0.2. Scale and start must flip together.
  p.map_x = clip.transform.flip_h ? src[0] + src[2] : src[0];
  p.map_scale_y = clip.transform.flip_v ? -src[3] : src[3];
  p.map_y = clip.transform.flip_v ? src[1] + src[3] : src[1];
  p.box_x = box.rect[0];
  p.box_y = box.rect[1];
  p.box_width = box.rect[2];
  p.box_height = box.rect[3];
  p.rotation = box.rotation;
  p.canvas_aspect = canvas_aspect;
  p.source_time = box.source_time.us;
  p.quarter_turns = box.quarter_turns;
  return p;
}

std::optional<LayerPlacement> scene_layer_at(const qm_core::model::project::Project& project,
                                             const clip_model::Clip& clip, Time at,
                                             float canvas_width, float canvas_height) {
  // Whole pixels, at least 2 each way, so the aspect below never divides by zero.
  const auto w = static_cast<std::uint32_t>(std::max(canvas_width, 2.0f));
  const auto h = static_cast<std::uint32_t>(std::max(canvas_height, 2.0f));
  const auto box = qm_engine::scene::clip_box_at(project, clip.id, at, w, h);
  if (!box) return std::nullopt;
  return placement_of(*box, clip, static_cast<float>(w) / static_cast<float>(h));
}

std::expected<RegionTrack, std::string> track_region(
    const qm_core::model::project::Project& project, const clip_model::Clip& clip,
    std::span<const Point> points, Time at, std::string_view direction, const Progress& progress) {
  if (clip.reverse)
    return std::unexpected(
        std::string("tracking a reversed clip isn't supported; turn Reverse off first"));
  const auto* media =
      clip.media_id ? qm_core::model::project::find_media(project, *clip.media_id) : nullptr;
  if (!media) return std::unexpected(std::string("that clip has no video"));
  const auto [canvas_w, canvas_h] = project.canvas_size();
  // A negative duration counts as 0, which keeps the lower bound of the clamps below no greater
  // than the upper one.
  const std::int64_t duration = std::max<std::int64_t>(clip.duration.us, 0);
  // The moment is an offset from the clip's start, not a timeline time.
  const std::int64_t at_us = std::clamp<std::int64_t>(at.us, 0, duration);
  // This placement is the reference for the whole track: the outline is mapped through it, and
  // `point_at` later starts from it.
  auto key = scene_layer_at(project, clip, moment_of(clip, at_us), canvas_w, canvas_h);
  if (!key)
    return std::unexpected(std::string("that layer isn't showing its video at the playhead"));

  RegionTrack track;
  track.key_placement = *key;
  // The region in source-picture space, held to the picture and at least 2 % either way.
  std::vector<Point> mapped;
  mapped.reserve(points.size());
  for (Point q : points) mapped.push_back(into_source(*key, q));
  // Starts inside out so that the first point sets both corners. Each coordinate is held to the
  // picture first: x values -0.1 and 0.4 give a box from 0 to 0.4.
  Point lo{1, 1}, hi{0, 0};
  for (Point m : mapped) {
    for (int a = 0; a < 2; ++a) {
      lo[a] = std::min(lo[a], std::clamp(m[a], 0.0f, 1.0f));
      hi[a] = std::max(hi[a], std::clamp(m[a], 0.0f, 1.0f));
    }
  }
  // Without points the box sits at the picture's middle, and the empty shape makes
  // `inside_outline` accept everything in it.
  if (mapped.empty()) lo = hi = {0.5f, 0.5f};
  const Point size{std::max(hi[0] - lo[0], 0.02f), std::max(hi[1] - lo[1], 0.02f)};
  track.centre = {lo[0] + size[0] / 2, lo[1] + size[1] / 2};
  std::vector<Point> shape;
  shape.reserve(mapped.size());
  // The outline is stored relative to the box centre in units of the box size. With a box from 0.2
  // to 0.6, x 0.2 becomes -0.5 and 0.6 becomes 0.5. Points outside the picture aren't clamped here
  // and can go past those limits.
  for (Point m : mapped)
    shape.push_back({(m[0] - track.centre[0]) / size[0], (m[1] - track.centre[1]) / size[1]});

  const float mw = media->width ? static_cast<float>(*media->width) : 1920.0f;
  const float mh = media->height ? static_cast<float>(*media->height) : 1080.0f;
  track.aspect = (mw == 0 ? 1.0f : mw) / (mh == 0 ? 1.0f : mh);
  // An odd number of quarter turns swaps the sides: 1920 by 1080 gives 0.5625 instead of 1.78.
  if (key->quarter_turns % 2 == 1) track.aspect = 1 / track.aspect;
  const auto map = clip.time_map();
  // An unknown length puts no upper limit on the source time a pass may aim for.
  const std::int64_t media_length =
      media->duration ? media->duration->us : std::numeric_limits<std::int64_t>::max();

  // With both directions, the forward pass goes first. That fixes the order of `reached_seconds`
  // and means the track's first sample comes from the forward pass when it has results.
  std::vector<std::int64_t> targets;
  if (direction == "backward")
    targets = {0};
  else if (direction == "forward")
    targets = {duration};
  else
    targets = {duration, 0};
  const int runs = static_cast<int>(targets.size());

  for (int i = 0; i < runs; ++i) {
    const std::int64_t target_offset = targets[static_cast<std::size_t>(i)];
    // Clip offsets pass through the time map, because speed changes make them differ from source
    // time; the clip's in point is then added.
    const std::int64_t target_source = std::clamp<std::int64_t>(
        clip.source_in.us + rounded(timing::source_offset(map, static_cast<double>(target_offset))),
        0, media_length);
    // Each pass starts afresh from the same box at the key moment, not from where the previous
    // pass ended.
    qm_engine::track::TrackBox box{lo[0], lo[1], size[0], size[1]};
    auto shape_test = [&shape](float x, float y) { return inside_outline(shape, Point{x, y}); };
    // The tools never cancel a run.
    auto relay = [&](float f) {
      scale_run_progress(progress, i, runs, f);
      return false;
    };
    auto run = qm_engine::track::track_region(media->path, key->source_time, target_source, box,
                                              shape_test, relay);
    if (!run) return std::unexpected(run.error());
    // A pass towards the start that starts there has nothing to follow; the tracker then runs
    // forward over the next frames, which belong to the other pass.
    const bool backward = target_offset == 0 && duration > 0;
    // In a zero-length clip both goals are 0, so the duration test keeps that case from being
    // taken for a backward pass.
    if (backward && !run->empty()) {
      const std::int64_t first = run->front().time;
      std::erase_if(*run, [&](const auto& r) { return r.time > first; });
    }
    // A pass without results counts as having stayed at the key moment, so it is lost when its
    // goal is more than 0.1 s away.
    std::int64_t reached = at_us;
    if (!run->empty())
      reached = rounded(
          timing::timeline_offset(map, static_cast<double>(run->back().time - clip.source_in.us)));
    // One flag serves both passes: losing either marks the track as lost. A goal of 5,000,000
    // reached only to 3,200,000 sets it.
    if (std::abs(target_offset - reached) > kLostBeyond) track.lost = true;
    track.reached_seconds.push_back(
        static_cast<double>(std::clamp<std::int64_t>(reached, 0, duration)) / 1'000'000.0);
    // The second pass begins at the same key moment as the first, so its first result is skipped
    // to avoid a double sample.
    for (std::size_t j = (i == 0 ? 0 : 1); j < run->size(); ++j) {
      const auto& r = (*run)[j];
      TrackSample s;
      s.source_time = r.time;
      s.dx = r.dx;
      s.dy = r.dy;
      s.scale = r.scale;
      s.angle = r.rotation;
      s.score = r.confidence;
      s.offset = std::clamp<std::int64_t>(
          rounded(timing::timeline_offset(map, static_cast<double>(r.time - clip.source_in.us))), 0,
          duration);
      // The placement is looked up again for each sample because the layer may itself move, turn
      // or zoom over time. Where the scene has no box for it, the key placement stands in.
      auto placed = scene_layer_at(project, clip, moment_of(clip, s.offset), canvas_w, canvas_h);
      s.placement = placed ? *placed : *key;
      track.samples.push_back(s);
    }
  }
  return track;
}

std::expected<TrackOutcome, std::string> track_outline(
    const qm_core::model::project::Project& project, const clip_model::Clip& clip,
    std::span<const Point> outline, Time anchor, std::string_view direction,
    const Progress& progress) {
  return track_region(project, clip, outline, anchor, direction, progress);
}

Point point_at(const RegionTrack& track, const TrackSample& sample, Point p) {
  const Point uv = into_source(track.key_placement, p);
  const float f = track.aspect;
  // Horizontal distance is measured in picture heights so that the turn keeps lengths. With aspect
  // 2, centre (0.5, 0.5), no shift, scale 1 and 90 degrees, source point (0.6, 0.5) gives e 0.2
  // and lands at (0.5, 0.7).
  const float e = (uv[0] - track.centre[0]) * f;
  const float g = uv[1] - track.centre[1];
  const float theta = sample.angle * 0.017453292f;
  const float c = std::cos(theta);
  const float t = std::sin(theta);
  const float k = sample.scale;
  const Point m{track.centre[0] + sample.dx + (e * c - g * t) * k / f,
                track.centre[1] + sample.dy + (g * c + e * t) * k};
  // Goes back through the sample's placement, not the key's, since the layer may show another
  // window of the source by then.
  return out_of_source(sample.placement, m);
}

bool inside_outline(std::span<const Point> outline, Point p) {
  if (outline.size() < 3) return true;
  bool inside = false;
  // Counts the edges crossed by a ray going right from the point; an odd count means inside. j
  // trails i and starts at the last point, which closes the outline.
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const Point a = outline[i];
    const Point b = outline[j];
    // An edge counts only if its ends lie on different sides of the point's height, with a tie
    // always falling on the same side. This counts a shared corner once, and it skips level edges,
    // whose height difference would be a zero divisor below.
    if ((a[1] > p[1]) != (b[1] > p[1]) &&
        p[0] < (p[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]) + a[0])
      inside = !inside;
  }
  return inside;
}

void scale_run_progress(const Progress& progress, int k, int n, float p) {
  // Gives each pass an equal share of the bar: halfway through the second of two passes reports
  // 0.75.
  if (progress && n > 0) progress((p + static_cast<float>(k)) / static_cast<float>(n));
}

std::vector<TrackedBox> smooth_track(std::span<const TrackedBox> samples, std::size_t radius,
                                     std::size_t from) {
  std::vector<TrackedBox> out;
  const std::size_t n = samples.size();
  for (std::size_t j = from; j < n; ++j) {
    // The window shrinks near the ends to stay symmetric, so the end samples keep their values and
    // steady motion isn't bent. With 10 samples and radius 3, index 1 averages indexes 0 to 2.
    const std::size_t k = std::min({radius, j, n - 1 - j});
    TrackedBox b{samples[j].time, 0, 0, 0, 0};
    for (std::size_t i = j - k; i <= j + k; ++i) {
      // Sums read the input and never the smoothed output, so one average doesn't feed into the
      // next.
      b.x += samples[i].x;
      b.y += samples[i].y;
      b.w += samples[i].w;
      b.h += samples[i].h;
    }
    const float count = static_cast<float>(2 * k + 1);
    b.x /= count;
    b.y /= count;
    b.w /= count;
    b.h /= count;
    out.push_back(b);
  }
  return out;
}

}  // namespace qm_mcp::tracking
