/*
 * Builds and changes a clip's Focus from command arguments, tells which clips and keys a Focus
 * concerns, and thins a timed path of focus points. focus_from_args starts from the clip's Focus
 * or a new one, lays the given fields over it and limits the blur last. simplify_timed_points
 * splits the path at the point that deviates most and repeats this on both halves. Nothing here
 * changes the clip; callers store the results.
 */
#include "logic/focus.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "qm/core/model/project/lanes.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

using model::timeline::is_sound_track;

namespace {

using commands::clip::clip_set_focus::FocusSample;
using model::animation::AnimProp;
using model::clip::Clip;
using model::clip::ClipContent;
using model::focus::Focus;
using model::focus::FocusShape;

// A clip without content matches no type.
template <class Alt>
bool content_is(const Clip& clip) {
  return clip.content && std::holds_alternative<Alt>(*clip.content);
}

template <class T>
void replace_if_given(T& value, const std::optional<T>& given) {
  if (given) value = *given;
}

// How far the inner point strays from the line between the span's ends, read at its time.
float deviation(const FocusSample& first, const FocusSample& last, const FocusSample& p,
                float span) {
  // The caller passes a span of at least 1, so points with equal times cause no division by zero.
  const float u = static_cast<float>(time::saturating_sub(p.at, first.at)) / span;
  const float dx = std::fabs(p.x - (first.x + u * (last.x - first.x)));
  const float dy = std::fabs(p.y - (first.y + u * (last.y - first.y)));
  // A NaN in y leaves x to decide, while a NaN in x makes the deviation 0, so a broken point never
  // forces a split.
  const float d = std::isnan(dy) ? dx : std::max(dx, dy);
  return std::isnan(d) ? 0.0f : d;
}

}  // namespace

bool is_tilted(const Clip& clip) {
  return clip.transform.rotate_x != 0 || clip.transform.rotate_y != 0;
}

bool is_focus_layer(const Clip& clip) { return content_is<ClipContent::FocusLayer>(clip); }

// A clip without content passes on any track but a sound track, and so does a focus layer.
bool shows_focusable_picture(const Clip& clip) {
  if (is_sound_track(clip.track)) return false;
  return !content_is<ClipContent::ColorLayer>(clip) && !content_is<ClipContent::Film>(clip);
}

Focus new_focus(FocusShape shape) {
  Focus f;
  f.shape = shape;
  return f;
}

bool is_focus_property(AnimProp property) {
  switch (property) {
    case AnimProp::Focus:
    case AnimProp::FocusX:
    case AnimProp::FocusY:
    case AnimProp::FocusSharp:
    case AnimProp::FocusSoftness:
    case AnimProp::FocusAngle:
    case AnimProp::BlurRampAmount:
    case AnimProp::BlurRampStart:
    case AnimProp::BlurRampEnd:
    case AnimProp::BlurRampAngle:
      return true;
    default:
      return false;
  }
}

float wrap_degrees(float angle) {
  // fmod keeps the sign of the angle: -90 stays -90 and becomes 270, while 720 gives 0. An
  // infinite or NaN angle gives NaN.
  const float r = std::fmod(angle, 360.0f);
  return r < 0 ? r + 360.0f : r;
}

std::optional<Focus> focus_from_args(const commands::clip::clip_set_focus::ClipSetFocus& args,
                                     const Clip& clip) {
  if (args.remove) return std::nullopt;
  // The tilt matters only for a clip with no Focus and a call that names no shape; an existing
  // Focus keeps its shape.
  Focus f =
      clip.focus
          ? *clip.focus
          : new_focus(args.shape.value_or(is_tilted(clip) ? FocusShape::Lens : FocusShape::Band));
  replace_if_given(f.shape, args.shape);
  replace_if_given(f.blur, args.blur);
  replace_if_given(f.sharp, args.sharp);
  replace_if_given(f.softness, args.softness);
  if (args.angle) f.angle = wrap_degrees(*args.angle);
  replace_if_given(f.x, args.x);
  replace_if_given(f.y, args.y);
  replace_if_given(f.spot, args.spot);
  replace_if_given(f.look, args.look);
  replace_if_given(f.follow, args.follow);
  replace_if_given(f.smoothing, args.smoothing);
  replace_if_given(f.start, args.start);
  replace_if_given(f.end, args.end);
  replace_if_given(f.falloff, args.falloff);
  // Comes after the shape is settled, because the limit depends on it: turning a Lens with blur
  // 180 into a Band brings it down to 120 even when the call gives no blur.
  f.blur = std::clamp(f.blur, 0.0f, f.shape == FocusShape::Lens ? 200.0f : 120.0f);
  return f;
}

std::vector<FocusSample> simplify_timed_points(std::span<const FocusSample> points) {
  std::vector<FocusSample> out;
  if (points.empty()) return out;
  const std::size_t n = points.size();
  // The spans wait on a stack rather than in nested calls, so a long path cannot exhaust the
  // call stack; the kept points come out in list order either way.
  std::vector<bool> kept(n, false);
  struct Span {
    std::size_t first;
    std::size_t last;
  };
  std::vector<Span> pending{{0, n - 1}};
  while (!pending.empty()) {
    const Span s = pending.back();
    pending.pop_back();
    // Neighbours have nothing between them; a span from 3 to 5 still has point 4 to test.
    if (s.last < s.first + 2) continue;
    const std::int64_t length = time::saturating_sub(points[s.last].at, points[s.first].at);
    const float span = length < 2 ? 1.0f : static_cast<float>(length);
    std::size_t far = s.first + 1;
    // Starting below zero lets the first inner point count even with deviation 0. On a tie the
    // earliest point wins.
    float most = -1;
    for (std::size_t i = s.first + 1; i < s.last; ++i) {
      const float d = deviation(points[s.first], points[s.last], points[i], span);
      if (d > most) {
        most = d;
        far = i;
      }
    }
    // With x going from 0 to 1 over times 0 to 20, a point at time 10 with x 0.5 deviates by 0 and
    // goes; with x 0.52 it deviates by 0.02 and stays.
    if (!(most > 0.01f)) continue;
    kept[far] = true;
    // Both halves share the kept point and are shorter than the span they came from, so the loop
    // ends.
    pending.push_back({far, s.last});
    pending.push_back({s.first, far});
  }
  // The two end points are never marked in `kept`, so they are added separately.
  out.push_back(points.front());
  for (std::size_t i = 1; i + 1 < n; ++i)
    if (kept[i]) out.push_back(points[i]);
  if (n > 1 && points.back().at != points.front().at) out.push_back(points.back());
  return out;
}

}  // namespace qm_core::logic
