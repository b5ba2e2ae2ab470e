// A graze tour: a picture laid large and leaning back in depth, keyed so the view skims across it
// and rests on each spot in turn with a narrow band in focus, framed by a dark vignette.
#include "commands/body.hpp"
#include "qm/core/commands/recipe/graze.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::recipe::graze {

namespace {

using edit::CoreError;
using model::animation::AnimProp;
using model::animation::Easing;
using model::animation::Keyframe;
using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TrackKind;
namespace ez = model::animation::easing;

// Radians in one degree, π / 180; an angle must be multiplied by it before it reaches a sine or
// cosine.
constexpr float deg = 0.017453292f;
constexpr float eye = 1944.0f;  // 1.8 canvas heights in front, at 1080 px high
// 0.54 of the 1080 px height, so a spot rests a little below the middle of the canvas, which is at
// 540.
constexpr float rest_y = 583.2f;

constexpr Spot default_spots[] = {{0.24f, 0.30f}, {0.58f, 0.22f}, {0.42f, 0.68f}};
// Degrees, read in pairs with `turn` by the same index: spot i takes entry i % 4 of both, so the
// fifth spot leans like the first. The two arrays must stay equally long.
constexpr float in_plane[] = {-6, -3, -8, -4};
constexpr float turn[] = {-20, -11, -16, -8};

// A setting held within its range; a NaN counts as not given.
float setting(std::optional<float> v, float fallback, float lo, float hi) {
  // The NaN test has to come before the clamp, since std::clamp hands a NaN straight back. An
  // infinite value is fine here and ends up at lo or hi.
  const float x = v && !std::isnan(*v) ? *v : fallback;
  return std::clamp(x, lo, hi);
}

// Spot coordinates are shares of the picture from 0 to 1; a NaN becomes 0, the left or top edge.
float unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// The measures placement() works with: Wpx is the canvas width in pixels when the canvas is 1080
// high, Zc the layer's width in canvas widths, Hc its height in canvas heights, and theta the
// backward lean in radians, not degrees.
struct Layout {
  float Wpx = 1920;
  float Zc = 4.5f;
  float Hc = 1;
  float theta = 38 * deg;
};

struct Corner {
  float x = 0;
  float y = 0;
};

// Where the layer's top-left corner goes so that `spot`, turned by A in its plane, leaned back
// and turned by B about the vertical, lands at (tx, rest_y) in canvas pixels.
Corner placement(const Layout& l, Spot spot, float A, float B, float tx) {
  const float a = A * deg, b = B * deg;
  // The spot's offset from the layer's centre in pixels, because the layer turns about its centre.
  // With x = 0.24, Zc = 4.5 and Wpx = 1920 this is -0.26 × 8640 = -2246.4.
  const float px = (spot.x - 0.5f) * l.Zc * l.Wpx;
  const float py = (spot.y - 0.5f) * l.Hc * 1080.0f;
  // The three turns are applied in a fixed order: in the plane, then the lean, then about the
  // vertical. Another order would land the spot elsewhere.
  const float rx = px * std::cos(a) - py * std::sin(a);
  const float ry = px * std::sin(a) + py * std::cos(a);
  // The lean turns height into depth: a spot above the centre has a negative ry and so moves away
  // from the viewer, one below comes nearer.
  const float d = -ry * std::sin(l.theta);
  const float Yp = ry * std::cos(l.theta);
  const float Xp = rx * std::cos(b) + d * std::sin(b);
  const float Zp = d * std::cos(b) - rx * std::sin(b);
  // Perspective divisor: a point 1944 px behind the canvas plane gives k = 2 and half the offset.
  // The floor of 0.1 keeps a point at or behind the eye from dividing by zero or flipping sides.
  const float k = std::max((Zp + eye) / eye, 0.1f);
  // The target minus the projected offset is where the layer's centre must be; taking off half the
  // layer's size turns that into its top-left corner, in shares of the canvas.
  return {(tx - Xp / k) / l.Wpx - l.Zc / 2.0f, (rest_y - Yp / k) / 1080.0f - l.Hc / 2.0f};
}

Time key_time(float seconds) { return Time::from_us(time::round_saturating(seconds * 1e6f)); }

void push(std::vector<Keyframe>& keys, AnimProp p, float at, float v, Easing e) {
  keys.push_back(Keyframe{p, key_time(at), v, std::move(e), false});
}

// One lane above every clip of the track that overlaps [start, start + length).
std::expected<std::uint16_t, CoreError> lane_above(const model::timeline::Timeline& timeline,
                                                   TrackKind track, Time start, Time length) {
  // Half-open, and the end is added with saturation so that a late start with a long length can't
  // overflow.
  const Range span{start, time::saturating_add(start, length)};
  std::optional<std::uint16_t> highest;
  for (const Clip& c : timeline.clips)
    if (c.track == track && model::timeline::overlaps(c, span))
      highest = std::max(highest.value_or(0), c.lane_index);
  // Nothing overlaps, so the lowest lane will do. Otherwise the result goes above the highest
  // overlapping clip even if lanes below are free: overlaps on lanes 0 and 3 give 4.
  if (!highest) return 0;
  // The last lane has none above it; adding 1 and casting back would wrap to lane 0.
  if (*highest == UINT16_MAX) return std::unexpected(model::timeline::no_free_lane_error(track));
  return static_cast<std::uint16_t>(*highest + 1);
}

}  // namespace

// Works out the tour and its vignette on copies and returns them as a change list. The project is
// only read, so an error at any step leaves nothing half done.
Result run(const Project& project, const ShotGrazeTour& args) {
  const model::timeline::Timeline& timeline = project.timeline;

  // 1. The source: a layer that becomes the tour, or a media item to lay out.
  const Clip* given = nullptr;
  if (args.clip_id) {
    auto found = timeline.clip_for_edit(*args.clip_id);
    if (!found) return std::unexpected(std::move(found.error()));
    given = *found;
  }
  // A given clip's own media wins over the media_id in the arguments.
  std::optional<MediaId> media_id = given && given->media_id ? given->media_id : args.media_id;
  if (!media_id) return std::unexpected(CoreError::invalid("give media_id (an image) or clip_id"));
  const model::media::MediaRef* media = nullptr;
  for (const model::media::MediaRef& m : project.media)
    if (m.id == *media_id) media = &m;
  if (!media) return std::unexpected(CoreError::not_found("media", *media_id));
  if (media->kind == model::media::MediaKind::audio)
    return std::unexpected(CoreError::invalid("a graze tour needs a picture or a video"));

  // 2. The span.
  const Time start = given ? given->start : args.start;
  // With a clip, its own span is used and the start and duration in the arguments are ignored; a
  // new layer lasts 5 s unless told otherwise.
  const Time length = given ? given->duration : args.duration.value_or(Time::from_us(5000000));
  if (start.us < 0 || length.us <= 0)
    return std::unexpected(CoreError::invalid("start must be ≥ 0 and the length positive"));
  const float D = static_cast<float>(length.us) / 1e6f;

  // 3 and 4. Proportions and settings. The media's size is stored as it is shown (already
  // turned by its rotation), so it is used as it stands.
  const auto [cw, ch] = project.canvas_size();
  const float c = cw / ch;
  // The picture's width over its height, taken as 1.6 when its size isn't known.
  float a = 1.6f;
  if (media->width && media->height)
    a = static_cast<float>(*media->width) /
        static_cast<float>(std::max<std::uint32_t>(*media->height, 1));
  Layout l;
  // Only the canvas's proportions count: pixels here always refer to a canvas 1080 high, which
  // matches `eye` and `rest_y`.
  l.Wpx = 1080.0f * c;
  l.Zc = setting(args.zoom, 4.5f, 0.6f, 8.0f);
  const float theta = setting(args.tilt, 38.0f, 0.0f, 80.0f);
  l.theta = theta * deg;
  const float Fb = setting(args.focus, 18.0f, 0.0f, 200.0f);
  // Height that keeps the picture's proportions. A 16:9 canvas with a = 1.6 and Zc = 4.5 gives Hc
  // = 5: the layer is 8640 by 5400 px, again 1.6.
  l.Hc = l.Zc * c / a;
  std::vector<Spot> spots;
  const std::span<const Spot> asked =
      args.spots.empty() ? std::span<const Spot>(default_spots) : std::span<const Spot>(args.spots);
  // At most eight spots are visited and later ones are dropped. The smaller of the two counts is
  // needed because span::first must not ask for more than there is.
  for (const Spot& s : asked.first(std::min<std::size_t>(asked.size(), 8)))
    spots.push_back({unit(s.x), unit(s.y)});
  // Between 1 and 8, since an empty request took the defaults; spots.front() and the divisions by
  // n below rely on it.
  const std::size_t n = spots.size();

  // 5. The layer.
  Clip tour;
  if (given) {
    // Starting from a copy keeps what isn't overwritten below, such as the clip's lane and span.
    tour = *given;
  } else {
    const bool video = media->kind == model::media::MediaKind::video;
    tour =
        Clip::make(video ? ClipKind::Overlay : ClipKind::Image, TrackKind::Images, start, length);
    tour.media_id = media->id;
    auto lane = lane_above(timeline, TrackKind::Images, start, length);
    if (!lane) return std::unexpected(std::move(lane.error()));
    tour.lane_index = *lane;
  }

  // 6. The tour's look.
  const float m = 0.0175f * l.Wpx;
  const float arrive_x = l.Wpx / 2.0f - m;
  const float leave_x = l.Wpx / 2.0f + m;
  // A given clip may carry its own fit, crop, keys and expressions. They are dropped because the
  // corners are worked out for the whole picture, moved by the new keys alone.
  tour.fit.reset();
  tour.crop.reset();
  tour.keyframes.clear();
  tour.expressions.clear();
  model::clip::ImageContent picture;
  picture.fit = model::clip::ImageFit::contain;
  picture.corner_radius = 0;
  picture.corners.reset();
  picture.shadow.reset();
  picture.app_icon = false;
  tour.content = model::clip::ClipContent(std::move(picture));
  const Corner first = placement(l, spots.front(), in_plane[0], turn[0], arrive_x);
  model::clip::Transform t;
  t.x = first.x;
  t.y = first.y;
  t.width = l.Zc;
  t.height = l.Hc;
  // This and rotate_y below repeat in_plane[0] and turn[0], so that the resting transform agrees
  // with the first keys; change them together.
  t.rotation = -6;
  t.opacity = 1;
  // In degrees, unlike l.theta. No key touches it, so the lean stays the same for the whole tour.
  t.rotate_x = theta;
  t.rotate_y = -20;
  tour.transform = t;
  model::focus::Focus focus;
  focus.shape = model::focus::FocusShape::Lens;
  focus.blur = Fb;
  focus.sharp = 0;
  focus.softness = 0.4f;
  focus.angle = 0;
  focus.x = spots.front().x;
  focus.y = spots.front().y;
  focus.spot = model::focus::FocusSpot::Round;
  focus.look = model::focus::FocusLook::Clean;
  focus.follow = model::focus::FocusFollow::Off;
  focus.smoothing = 0.5f;
  focus.start = 0;
  focus.end = 1;
  focus.falloff = model::blur_ramp::BlurRampFalloff::Linear;
  tour.focus = focus;

  // 8 and 9. Rest on each spot, then defocus and slide on to the next.
  const float nf = static_cast<float>(n);
  // Slide time: 14 % of the tour held between 0.35 and 0.8 s, but at most 60 % of one spot's share
  // so the rests aren't squeezed out. For 5 s and three spots it is 0.7 s.
  const float T = std::min(std::clamp(0.14f * D, 0.35f, 0.8f), 0.6f * D / nf);
  // Rest time: what the n - 1 slides leave, split evenly. In the same case (5 - 1.4) / 3 = 1.2 s,
  // and 3 × 1.2 + 2 × 0.7 fills the 5 s.
  const float H = std::max((D - (nf - 1.0f) * T) / nf, 0.1f);
  const Easing linear{ez::Linear{}};
  std::vector<Keyframe> keys;
  for (std::size_t i = 0; i < n; ++i) {
    const Spot s = spots[i];
    const float A = in_plane[i % 4], B = turn[i % 4];
    const float at = static_cast<float>(i) * (H + T);
    const float off = at + H;
    const bool more = i + 1 < n;
    // Both corners use the same spot and angles and differ only in the target x, so the rest is a
    // slow straight drift.
    const Corner arrive = placement(l, s, A, B, arrive_x);
    const Corner leave = placement(l, s, A, B, leave_x);
    // A key's easing shapes the way to the next key, so the leaving key carries the slide's curve.
    // The last spot has no slide after it and stays linear.
    const Easing on = more ? Easing{ez::ExpoInOut{}} : linear;
    for (auto [when, where, easing] :
         {std::tuple{at, arrive, linear}, std::tuple{off, leave, on}}) {
      push(keys, AnimProp::X, when, where.x, easing);
      push(keys, AnimProp::Y, when, where.y, easing);
      push(keys, AnimProp::RotateY, when, B, easing);
      push(keys, AnimProp::Rotation, when, A, easing);
      push(keys, AnimProp::FocusX, when, s.x, easing);
      push(keys, AnimProp::FocusY, when, s.y, easing);
    }
    push(keys, AnimProp::Focus, at, Fb, linear);
    push(keys, AnimProp::Focus, off, Fb, Easing{ez::EaseIn{}});
    push(keys, AnimProp::Blur, at, 0, linear);
    push(keys, AnimProp::Blur, off, 0, Easing{ez::EaseIn{}});
    if (more) {
      // Both blurs peak halfway through the slide and come back down at the next spot's arrival,
      // which falls at off + T. A focus of 18 peaks at 54; from about 67 upwards the cap of 200
      // applies.
      push(keys, AnimProp::Focus, off + T / 2.0f, std::min(3.0f * Fb, 200.0f),
           Easing{ez::EaseOut{}});
      push(keys, AnimProp::Blur, off + T / 2.0f, 36, Easing{ez::EaseOut{}});
    }
  }
  // 10. Fade in and out.
  push(keys, AnimProp::Opacity, 0, 0, Easing{ez::EaseOut{}});
  keys.push_back(Keyframe{AnimProp::Opacity, Time::from_us(300000), 1, linear, false});
  // The lower bound keeps this key behind the one at 0.3 s when the tour is shorter than 0.61 s.
  push(keys, AnimProp::Opacity, std::max(D - 0.3f, 0.31f), 1, Easing{ez::EaseIn{}});
  push(keys, AnimProp::Opacity, D, 0, linear);
  // 11. Keys of one time keep the order they were made in.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Keyframe& x, const Keyframe& y) { return x.time < y.time; });
  tour.keyframes = std::move(keys);

  // 12. The vignette over the tour's own span.
  Clip vignette = Clip::make(ClipKind::Shape, TrackKind::Shapes, start, length);
  // Reaches 5 % past each edge of the canvas: from -0.05, a size of 1.1 ends at 1.05.
  vignette.transform.x = -0.05f;
  vignette.transform.y = -0.05f;
  vignette.transform.width = 1.1f;
  vignette.transform.height = 1.1f;
  vignette.label = "Vignette";
  model::clip::ShapeContent shade;
  shade.shape = model::clip::ShapeKind::rectangle;
  shade.corner_radius = 0;
  model::clip::Gradient g;
  g.kind = model::clip::GradientKind::radial;
  // The last two digits are the alpha: clear at one end of the gradient, about 85 % black (D9 is
  // 217 of 255) at the other.
  g.from = "#00000000";
  g.to = "#000000D9";
  g.angle = 0;
  shade.gradient = std::move(g);
  vignette.content = model::clip::ClipContent(std::move(shade));
  auto shade_lane = lane_above(timeline, TrackKind::Shapes, start, length);
  if (!shade_lane) return std::unexpected(std::move(shade_lane.error()));
  vignette.lane_index = *shade_lane;

  // 13. The changes; a new layer never lands on a locked lane.
  edit::ChangeList list;
  // The lock is tested before the clip is moved into the list, as tour's track and lane can't be
  // relied on afterwards.
  if (timeline.lane_locked(tour.track, tour.lane_index))
    return std::unexpected(CoreError::lane_locked(tour.track, tour.lane_index));
  if (given)
    edit::push_clip_changed(list, *given, std::move(tour));
  else
    edit::push_clip_added(list, std::move(tour));
  // Returning here drops the list with the tour already in it, so the tour never comes without its
  // vignette.
  if (timeline.lane_locked(vignette.track, vignette.lane_index))
    return std::unexpected(CoreError::lane_locked(vignette.track, vignette.lane_index));
  edit::push_clip_added(list, std::move(vignette));
  return list;
}

}  // namespace qm_core::commands::recipe::graze
