/*
 * Evaluates a clip at one instant, turning its keyframes, expressions and settings into a
 * transform, opacity, crop, frame, grade, focus and path. Keyed numbers come from keyed_value_at,
 * with a fallback for properties that have no keys. transform_at starts from own_transform_at,
 * which applies keys and expressions, then the motion path, layer animations and focus, and
 * finally hands the result to the world placement, if one is installed. Keyframe times count from
 * the clip's start, so functions taking `at` subtract that start while those taking `t` expect it
 * already done. The world placement, clean look flag and follow tracks are thread-local, so they
 * must be set on the thread that evaluates.
 */
#include "qm/core/model/clip/clip_eval.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <type_traits>
#include <variant>

#include "qm/core/model/clip/follow_tracks.hpp"
#include "qm/core/model/clip/world_placement.hpp"
#include "qm/core/model/path_morph.hpp"

namespace qm_core::model::clip {

namespace {

using animation::AnimProp;
using animation::Expression;
using animation::Keyframe;
using animation::LoopMode;
using model::focus::FocusShape;

// Differences of two 64-bit times and doubled loop spans can need more than 64 bits; __extension__
// keeps pedantic builds from complaining about the type.
__extension__ using i128 = __int128;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr float kTau = 6.2831855f;

// Times near the ends of the range must not wrap round: differences saturate.
std::int64_t sat_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // Only the sign of b is needed to pick the end: subtracting a negative can only overflow
  // upwards, so kMax - (-1) gives kMax, and kMin - 1 gives kMin.
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMax : kMin;
  return r;
}

std::int64_t saturate(i128 v) {
  if (v > kMax) return kMax;
  if (v < kMin) return kMin;
  return static_cast<std::int64_t>(v);
}

// A result in 0..m-1 whatever the sign of v (m > 0).
i128 rem_euclid(i128 v, i128 m) {
  // The % operator keeps the sign of v: -3 % 10 is -3, which becomes 7 once m is added.
  const i128 r = v % m;
  return r < 0 ? r + m : r;
}

// NaN counts as 0 before clamping, so that a NaN never comes out of a clamp.
float clamp_to(float v, float lo, float hi) {
  if (std::isnan(v)) v = 0;
  return v < lo ? lo : (v > hi ? hi : v);
}
float at_least(float v, float lo) {
  return clamp_to(v, lo, std::numeric_limits<float>::infinity());
}

// The field of the properties "x" .. "shake", in their order.
float* field_of(AnimatedTransform& a, AnimProp p) {
  // Returns a pointer into `a`, so a caller can read the current value and write over it.
  // Properties without a plain float field give nullptr, which the expression code uses to skip
  // them.
  switch (p) {
    case AnimProp::X:
      return &a.x;
    case AnimProp::Y:
      return &a.y;
    case AnimProp::Width:
      return &a.width;
    case AnimProp::Height:
      return &a.height;
    case AnimProp::Rotation:
      return &a.rotation;
    case AnimProp::Opacity:
      return &a.opacity;
    case AnimProp::Scale:
      return &a.scale;
    case AnimProp::Progress:
      return &a.progress;
    case AnimProp::Blur:
      return &a.blur;
    case AnimProp::RotateX:
      return &a.rotate_x;
    case AnimProp::RotateY:
      return &a.rotate_y;
    case AnimProp::Z:
      return &a.z;
    case AnimProp::Reveal:
      return &a.reveal;
    case AnimProp::Glitch:
      return &a.glitch;
    case AnimProp::Focus:
      return &a.focus;
    case AnimProp::FocusX:
      return &a.focus_x;
    case AnimProp::FocusY:
      return &a.focus_y;
    case AnimProp::Shake:
      return &a.shake;
    default:
      return nullptr;
  }
}

// Each entry needs a case in field_of, because keyed_at dereferences the returned pointer without
// a null check.
constexpr AnimProp field_props[] = {
    AnimProp::X,       AnimProp::Y,      AnimProp::Width,    AnimProp::Height, AnimProp::Rotation,
    AnimProp::Opacity, AnimProp::Scale,  AnimProp::Progress, AnimProp::Blur,   AnimProp::RotateX,
    AnimProp::RotateY, AnimProp::Z,      AnimProp::Reveal,   AnimProp::Glitch, AnimProp::Focus,
    AnimProp::FocusX,  AnimProp::FocusY, AnimProp::Shake,
};

// Describes a field that is written only when its property has keys, so a reader can tell "not
// animated" from a value. When `clamped` is false the keyed value is stored raw and lo and hi are
// not read.
struct OptionalProp {
  AnimProp prop;
  std::optional<float> AnimatedTransform::* field;
  float lo;
  float hi;
  bool clamped;
};

constexpr float kInf = std::numeric_limits<float>::infinity();

constexpr OptionalProp optional_props[] = {
    {AnimProp::Tracking, &AnimatedTransform::tracking, -0.5f, 2, true},
    {AnimProp::Weight, &AnimatedTransform::weight, 100, 900, true},
    {AnimProp::PanX, &AnimatedTransform::pan_x, -1, 1, true},
    {AnimProp::PanY, &AnimatedTransform::pan_y, -1, 1, true},
    {AnimProp::TrimStart, &AnimatedTransform::trim_start, 0, 1, true},
    {AnimProp::TrimEnd, &AnimatedTransform::trim_end, 0, 1, true},
    {AnimProp::TrimOffset, &AnimatedTransform::trim_offset, -kInf, kInf, false},
    {AnimProp::PathOffset, &AnimatedTransform::path_offset, -kInf, kInf, false},
    {AnimProp::GradientAngle, &AnimatedTransform::gradient_angle, -kInf, kInf, false},
    {AnimProp::GradientShift, &AnimatedTransform::gradient_shift, -2, 2, true},
    {AnimProp::GradientHue, &AnimatedTransform::gradient_hue, -kInf, kInf, false},
};

// One matching key at any time is enough, since keyed_value_at holds the first and last key values
// outside the keyed range.
bool keys_any_of(std::span<const Keyframe> keys, std::initializer_list<AnimProp> props) {
  for (const Keyframe& k : keys)
    for (AnimProp p : props)
      if (k.property == p) return true;
  return false;
}

// Property "x" and "width" amounts are pixels across a 1920-wide canvas, "y" and "height"
// down a 1080-high one.
float canvas_amount(AnimProp p, float amount) {
  // Transform fields are fractions of the canvas, so an amount of 192 on X becomes 0.1, as does
  // 108 on Y. Other properties use the amount unchanged.
  switch (p) {
    case AnimProp::X:
    case AnimProp::Width:
      return amount / 1920.0f;
    case AnimProp::Y:
    case AnimProp::Height:
      return amount / 1080.0f;
    default:
      return amount;
  }
}

// std::get_if cannot deduce the alternatives from a pointer to a class derived from a variant, so
// callers go through the base.
const animation::ExpressionBase& base_of(const Expression& e) { return e; }

}  // namespace

// Fields not assigned here, such as scale, reveal and shake, keep the defaults of
// AnimatedTransform.
AnimatedTransform AnimatedTransform::from(const Transform& base) {
  AnimatedTransform a;
  a.x = base.x;
  a.y = base.y;
  a.width = base.width;
  a.height = base.height;
  a.rotation = base.rotation;
  a.opacity = base.opacity;
  a.rotate_x = base.rotate_x;
  a.rotate_y = base.rotate_y;
  a.z = base.z;
  a.focus = base.focus;
  a.focus_x = base.focus_x;
  a.focus_y = base.focus_y;
  return a;
}

// Scans the whole list, so keys need not be sorted and may mix properties. Between two keys the
// earlier one's easing shapes the blend: with linear easing, 0 at 1 s and 10 at 3 s give 2.5 at
// 1.5 s. Outside the keys the nearest value holds.
KeyedValue keyed_value_at(std::span<const Keyframe> keys, AnimProp prop, Time t, float fallback) {
  const Keyframe* before = nullptr;
  const Keyframe* after = nullptr;
  for (const Keyframe& k : keys) {
    if (k.property != prop) continue;
    if (k.time.us <= t.us) {
      // With several keys at the same time, >= picks the last listed here, while the strict <
      // below picks the first listed. Two keys at one time therefore make a jump: the value
      // approaches the first and leaves from the second.
      if (!before || k.time.us >= before->time.us) before = &k;
    } else if (!after || k.time.us < after->time.us) {
      after = &k;
    }
  }
  if (before && after) {
    const float num = static_cast<float>(sat_sub(t.us, before->time.us));
    const float den =
        static_cast<float>(std::max<std::int64_t>(sat_sub(after->time.us, before->time.us), 1));
    const float p = before->easing.apply(num / den);
    return {true, before->value + (after->value - before->value) * p};
  }
  if (before) return {true, before->value};
  if (after) return {true, after->value};
  // The flag is false only when the property has no keys, so callers can tell a fallback from a
  // keyed value that happens to equal it.
  return {false, fallback};
}

Time loop_time(Time first, Time span, Time t, LoopMode mode) {
  // An empty span has nothing to repeat, and the remainder below needs a positive divisor.
  if (span.us <= 0) return t;
  const i128 v = static_cast<i128>(t.us) - first.us;
  const i128 s = span.us;
  if (mode == LoopMode::Cycle) return Time{saturate(first.us + rem_euclid(v, s))};
  // The other mode runs forwards, then backwards, over a double span. With first 100, span 50 and
  // t 170, v is 70: Cycle gives 120, while here 70 is past 50, so 100 - 70 = 30 gives 130.
  const i128 r = rem_euclid(v, 2 * s);
  return Time{saturate(first.us + (r <= s ? r : 2 * s - r))};
}

AnimatedTransform keyed_at(const Transform& base, std::span<const Keyframe> keys, Time t) {
  AnimatedTransform a = AnimatedTransform::from(base);
  if (keys.empty()) return a;
  for (AnimProp p : field_props) {
    float* f = field_of(a, p);
    // The field's own value is passed as the fallback, and it is written only when keys exist, so
    // base values survive for unkeyed properties.
    if (const KeyedValue v = keyed_value_at(keys, p, t, *f); v.keyed) *f = v.value;
  }
  for (const OptionalProp& o : optional_props) {
    const KeyedValue v = keyed_value_at(keys, o.prop, t, 0);
    if (v.keyed) a.*o.field = o.clamped ? clamp_to(v.value, o.lo, o.hi) : v.value;
  }
  // These limits also cover base values that have no keys of their own, but a clip without
  // keyframes has already returned above with its base unchanged.
  a.opacity = clamp_to(a.opacity, 0, 1);
  a.scale = at_least(a.scale, 0);
  a.reveal = clamp_to(a.reveal, 0, 1);
  a.glitch = clamp_to(a.glitch, 0, 1);
  a.focus = at_least(a.focus, 0);
  a.shake = at_least(a.shake, 0);
  // Shake is an amount in pixels of a 1920 by 1080 canvas: 19.2 moves x by at most 0.01. The
  // offset is a pure function of time, so evaluating the same instant again gives the same place.
  // The weights 0.5, 0.3 and 0.2 add up to 1, keeping each axis within -1..1.
  if (a.shake > 0) {
    const float s = static_cast<float>(t.us) / 1000000.0f;
    const float nx = clamp_to(0.5f * std::sin(139.0f * s) + 0.3f * std::sin(211.0f * s + 1.3f) +
                                  0.2f * std::sin(97.0f * s + 2.1f),
                              -1, 1);
    const float ny = clamp_to(0.5f * std::sin(157.0f * s) + 0.3f * std::sin(89.0f * s + 1.3f) +
                                  0.2f * std::sin(233.0f * s + 2.1f),
                              -1, 1);
    a.x += a.shake * nx / 1920.0f;
    a.y += a.shake * ny / 1080.0f;
  }
  return a;
}

// A loop without a property changes the time at which all keys are read; the expressions then act
// on the keyed result in list order.
AnimatedTransform animated_at(const Transform& base, std::span<const Keyframe> keys,
                              std::span<const Expression> expressions, Time t) {
  if (expressions.empty()) return keyed_at(base, keys, t);

  Time key_time = t;
  for (const Expression& e : expressions) {
    const auto* loop = std::get_if<animation::expression::Loop>(&base_of(e));
    if (!loop || loop->property) continue;
    if (!keys.empty()) {
      std::int64_t first = kMax, last = kMin;
      for (const Keyframe& k : keys) {
        first = std::min(first, k.time.us);
        last = std::max(last, k.time.us);
      }
      const std::int64_t span = sat_sub(last, first);
      // Time is wrapped only after the last key, so the keys play through once as written. The
      // last key's own instant still shows its value.
      if (t.us > last && span > 0) key_time = loop_time(Time{first}, Time{span}, t, loop->mode);
    }
    // Only the first loop without a property counts; later ones are ignored.
    break;
  }

  AnimatedTransform a = keyed_at(base, keys, key_time);
  // Oscillation and wiggle use the unwrapped time, so they run on smoothly while the keys beneath
  // them loop.
  const float local = static_cast<float>(t.us);
  for (const Expression& e : expressions) {
    std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, animation::expression::Oscillate>) {
            // The wave is added to the current value. Phase is in turns, so 0.25 starts at the
            // peak, and the period is held to at least 1 µs to avoid dividing by zero.
            float* f = field_of(a, x.property);
            if (!f) return;
            const float period = static_cast<float>(std::max<std::int64_t>(x.period.us, 1));
            *f += std::sin(kTau * (local / period + x.phase)) * canvas_amount(x.property, x.amount);
          } else if constexpr (std::is_same_v<X, animation::expression::Wiggle>) {
            float* f = field_of(a, x.property);
            if (!f) return;
            // std::fmax returns the other argument when one is NaN, so a NaN or negative frequency
            // counts as 0 and leaves a constant offset set by the seed.
            const float g = std::fmax(x.frequency, 0.0f) * kTau * (local / 1000000.0f);
            const float s = static_cast<float>(x.seed) * 1.618f;
            // The weights 0.55, 0.3 and 0.15 add up to 1, so the amount is the largest possible
            // swing. The seed shifts each sine differently, giving clips with different seeds
            // different movement.
            float n = 0.55f * std::sin(g + s) + 0.3f * std::sin(3.1f * s + 2.13f * g + 1.3f) +
                      0.15f * std::sin(5.7f * s + 4.37f * g + 2.1f);
            n = clamp_to(n, -1, 1);
            *f += n * canvas_amount(x.property, x.amount);
          } else {
            // A loop on one property replaces the field instead of adding to it, so a wiggle
            // listed before it on that property is lost, while one listed after it is kept.
            if (!x.property) return;
            float* f = field_of(a, *x.property);
            if (!f) return;
            std::int64_t first = kMax, last = kMin;
            bool any = false;
            for (const Keyframe& k : keys) {
              if (k.property != *x.property) continue;
              any = true;
              first = std::min(first, k.time.us);
              last = std::max(last, k.time.us);
            }
            // Without keys, first and last still hold their starting extremes and describe no real
            // range, so the field stays as it is.
            if (!any) return;
            const std::int64_t span = sat_sub(last, first);
            const Time at =
                t.us > last && span > 0 ? loop_time(Time{first}, Time{span}, t, x.mode) : t;
            *f = keyed_value_at(keys, *x.property, at, *f).value;
          }
        },
        base_of(e));
  }
  // Expressions run after keyed_at has applied its limits and can push these two out of range
  // again.
  a.opacity = clamp_to(a.opacity, 0, 1);
  a.scale = at_least(a.scale, 0);
  return a;
}

AnimatedTransform own_transform_at(const Clip& clip, Time at) {
  const Time t{sat_sub(at.us, clip.start.us)};
  AnimatedTransform a = animated_at(clip.transform, clip.keyframes, clip.expressions, t);

  if (clip.motion_path) {
    const MotionPath& path = *clip.motion_path;
    float progress;
    // Keys on MotionProgress take over completely: the path's duration, repeat mode, start, end
    // and easing are then not used.
    if (const KeyedValue v = keyed_value_at(clip.keyframes, AnimProp::MotionProgress, t, 0);
        v.keyed) {
      progress = v.value;
    } else {
      // A path without its own duration takes the clip's whole length for one pass. x counts
      // passes, so 2.25 means two full passes and a quarter, and times before the start count as
      // 0.
      const std::int64_t d = path.duration ? path.duration->us : clip.duration.us;
      float x = static_cast<float>(std::max<std::int64_t>(t.us, 0)) /
                static_cast<float>(std::max<std::int64_t>(d, 1));
      switch (path.repeat) {
        case MotionRepeat::once:
          x = std::min(x, 1.0f);
          break;
        case MotionRepeat::loop: {
          // A whole number of passes ends on the end point, not back at the start.
          const float fraction = x - std::floor(x);
          x = x >= 1.0f && fraction == 0.0f ? 1.0f : fraction;
          break;
        }
        case MotionRepeat::ping_pong: {
          // One round trip is 2 passes, so an x of 1.25 is a quarter of the way back and becomes
          // 0.75.
          const float r = std::fmod(x, 2.0f);
          x = r <= 1.0f ? r : 2.0f - r;
          break;
        }
      }
      progress = path.start + (path.end - path.start) * path.easing.apply(x);
    }
    if (const auto geometry = path.geometry()) {
      // A closed path keeps progress outside 0..1, because point_at_length wraps it round; an open
      // one must stop at its ends.
      if (!path.closed) progress = clamp_to(progress, 0, 1);
      const held_eval::PathPlace place =
          held_eval::point_at_length(*geometry, progress * geometry->total());
      const Transform& base = clip.transform;
      // Subtracting the base keeps only the movement that keys and expressions added, on top of
      // the path's place. Path units are thousandths of the canvas height, hence the aspect for x:
      // at aspect 2, a place.x of 1000 gives 0.5. Half the size is taken off so the clip's centre,
      // not its corner, follows the path.
      a.x = a.x - base.x + place.x / (std::max(path.aspect, 0.05f) * 1000.0f) - a.width / 2;
      a.y = a.y - base.y + place.y / 1000.0f - a.height / 2;
      // The heading is in radians and rotation in degrees, so a heading of about 1.5708 adds 90.
      if (path.orient) a.rotation += place.heading * 57.29578f;
    }
  }

  // Runs after the motion path, so the animations receive the position and rotation the path
  // produced.
  held_eval::apply_layer_anims(clip.anim, a, t, clip.duration);

  if (clip.focus) {
    // focus_at is empty only when the clip has no focus, which the test above excludes, so `e` can
    // be dereferenced. Shapes other than Lens set the focus amount to 0 even if keyed_at filled it
    // from Focus keys.
    const std::optional<FocusValues> e = focus_at(clip, t);
    if (e->shape != FocusShape::Lens) {
      a.focus = 0;
    } else {
      a.focus = e->blur;
      a.focus_x = e->x;
      a.focus_y = e->y;
      a.focus_sharp = e->sharp;
      a.focus_look = e->look;
    }
  }
  return a;
}

namespace {
// Not owned: whoever installs a placement must keep it alive until it is removed from this thread.
thread_local const WorldPlacement* world_now = nullptr;
}  // namespace

AnimatedTransform transform_at(const Clip& clip, Time at) {
  AnimatedTransform a = own_transform_at(clip, at);
  // The placement gets the timeline time `at`, not the clip's local time.
  if (world_now) world_now->place(clip, at, a);
  return a;
}

const WorldPlacement* world_placement() { return world_now; }
void set_world_placement(const WorldPlacement* placement) { world_now = placement; }

WorldPlacementScope::WorldPlacementScope(const WorldPlacement* placement) {
  // The outermost scope wins: a nested one finds a placement in force, changes nothing and leaves
  // installed_ unset. Since a scope installs only where there was none, setting null on exit
  // restores the earlier state.
  if (placement && !world_now) {
    world_now = placement;
    installed_ = true;
  }
}
WorldPlacementScope::~WorldPlacementScope() {
  if (installed_) world_now = nullptr;
}

float visible_opacity(const Clip& clip, float transform_opacity, Time at) {
  float ramp_in = 1, ramp_out = 1;
  // Each ramp is a fraction of its fade: 250 ms into a 1 s fade-in gives 0.25. A fade shorter than
  // 1 µs leaves its ramp at 1, avoiding a division by zero, and overlapping fades multiply.
  if (clip.fade_in.us >= 1)
    ramp_in =
        std::clamp(float(double(at.us - clip.start.us) / double(clip.fade_in.us)), 0.0f, 1.0f);
  if (clip.fade_out.us >= 1)
    ramp_out = std::clamp(
        float(double(clip.start.us + clip.duration.us - at.us) / double(clip.fade_out.us)), 0.0f,
        1.0f);
  return transform_opacity * ramp_in * ramp_out;
}

float visible_opacity(const Clip& clip, Time at) {
  return visible_opacity(clip, transform_at(clip, at).opacity, at);
}

std::optional<Crop> crop_at(const Clip& clip, Time t) {
  const std::span<const Keyframe> keys = clip.keyframes;
  // Without crop keys the stored crop is returned as it is, without the limits below. With keys, a
  // missing crop starts from 0 on each side, and sides without keys are limited too.
  if (!keys_any_of(
          keys, {AnimProp::CropLeft, AnimProp::CropTop, AnimProp::CropRight, AnimProp::CropBottom}))
    return clip.crop;
  Crop c = clip.crop.value_or(Crop{0, 0, 0, 0});
  c.left = clamp_to(keyed_value_at(keys, AnimProp::CropLeft, t, c.left).value, 0, 0.95f);
  c.top = clamp_to(keyed_value_at(keys, AnimProp::CropTop, t, c.top).value, 0, 0.95f);
  c.right = clamp_to(keyed_value_at(keys, AnimProp::CropRight, t, c.right).value, 0, 0.95f);
  c.bottom = clamp_to(keyed_value_at(keys, AnimProp::CropBottom, t, c.bottom).value, 0, 0.95f);
  auto tiny = [](float v) { return std::fabs(v) < 0.0001f; };
  // A crop that has animated down to almost nothing on all four sides is reported as no crop.
  if (tiny(c.left) && tiny(c.top) && tiny(c.right) && tiny(c.bottom)) return std::nullopt;
  return c;
}

MaybeOwned<FrameStyle> frame_style_at(const Clip& clip, Time t) {
  if (!clip.frame) return {};
  const std::span<const Keyframe> keys = clip.keyframes;
  if (!keys_any_of(keys, {AnimProp::FramePadding, AnimProp::FrameCorners, AnimProp::DeviceOpen}))
    return MaybeOwned<FrameStyle>::borrow(*clip.frame);
  FrameStyle f = *clip.frame;
  if (const KeyedValue v = keyed_value_at(keys, AnimProp::FramePadding, t, 0); v.keyed)
    f.padding = clamp_to(v.value, 0, 0.4f);
  if (const KeyedValue v = keyed_value_at(keys, AnimProp::FrameCorners, t, 0); v.keyed) {
    f.corner_radius = at_least(v.value, 0);
    // A keyed radius applies to the whole frame, so the separately stored corners are dropped from
    // the copy.
    f.corners.reset();
  }
  // DeviceOpen keys have no effect on a frame without a device.
  if (const KeyedValue v = keyed_value_at(keys, AnimProp::DeviceOpen, t, 0); v.keyed && f.device)
    f.device->open = clamp_to(v.value, 0, 180);
  return MaybeOwned<FrameStyle>::own(std::move(f));
}

MaybeOwned<ColorGrade> grade_at(const Clip& clip, Time t) {
  const std::span<const Keyframe> keys = clip.keyframes;
  if (!keys_any_of(keys, {AnimProp::Exposure, AnimProp::Contrast, AnimProp::Saturation,
                          AnimProp::Temperature, AnimProp::Vignette, AnimProp::LookBlur})) {
    if (!clip.grade) return {};
    return MaybeOwned<ColorGrade>::borrow(*clip.grade);
  }
  // Keys work even on a clip without a grade, starting from a default one. Each of the six values
  // falls back to the stored one when unkeyed, and is limited either way.
  ColorGrade g = clip.grade.value_or(ColorGrade{});
  g.exposure = clamp_to(keyed_value_at(keys, AnimProp::Exposure, t, g.exposure).value, -100, 100);
  g.contrast = clamp_to(keyed_value_at(keys, AnimProp::Contrast, t, g.contrast).value, -100, 100);
  g.saturation =
      clamp_to(keyed_value_at(keys, AnimProp::Saturation, t, g.saturation).value, -100, 100);
  g.warmth = clamp_to(keyed_value_at(keys, AnimProp::Temperature, t, g.warmth).value, -100, 100);
  g.vignette = clamp_to(keyed_value_at(keys, AnimProp::Vignette, t, g.vignette).value, 0, 100);
  g.blur = clamp_to(keyed_value_at(keys, AnimProp::LookBlur, t, g.blur).value, 0, 40);
  return MaybeOwned<ColorGrade>::own(std::move(g));
}

std::optional<FocusValues> focus_at(const Clip& clip, Time t) {
  if (!clip.focus) return std::nullopt;
  FocusValues e = clip.focus->evaluate_at(clip.keyframes, t);
  // The thread's clean look overrides the clip's own look, whatever was evaluated.
  if (held_eval::clean_look()) e.look = model::focus::FocusLook::Clean;
  if (e.follow != model::focus::FocusFollow::Off) {
    // A tracked point replaces both coordinates. When there is none for this clip and time, the
    // keyed or stored point stays.
    if (const auto p = held_eval::follow_point(clip.id, t)) {
      e.x = (*p)[0];
      e.y = (*p)[1];
    }
  }
  return e;
}

MaybeOwned<std::string> path_at(const Clip& clip, Time t) {
  const std::vector<PathKey>& keys = clip.path_keys;
  if (keys.empty()) return {};
  // Relies on path_keys being in time order. At or beyond either end the stored path is used
  // directly, with no morphing.
  if (t.us <= keys.front().time.us) return MaybeOwned<std::string>::borrow(keys.front().path);
  if (t.us >= keys.back().time.us) return MaybeOwned<std::string>::borrow(keys.back().path);
  for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
    const PathKey& a = keys[k];
    const PathKey& b = keys[k + 1];
    // An instant shared by two segments is taken by the earlier one, at fraction 1.
    if (!(a.time.us <= t.us && t.us <= b.time.us)) continue;
    const float num = static_cast<float>(sat_sub(t.us, a.time.us));
    const float den = static_cast<float>(std::max<std::int64_t>(sat_sub(b.time.us, a.time.us), 1));
    return MaybeOwned<std::string>::own(
        held_eval::morph_path(a.path, b.path, a.easing.apply(num / den)));
  }
  return {};
}

// An explicit reveal wins over the presets, and the entrance preset wins over the exit one.
// Presets missing from the table give no reveal.
std::optional<Reveal> reveal_or_anim(const Clip& clip) {
  if (clip.reveal) return clip.reveal;
  auto from_preset = [](const std::optional<layer_anim::LayerAnim>& anim) -> std::optional<Reveal> {
    if (!anim) return std::nullopt;
    static constexpr std::pair<std::string_view, RevealKind> kinds[] = {
        {"wipe", RevealKind::Wipe},       {"iris", RevealKind::Iris},
        {"blinds", RevealKind::Blinds},   {"doors", RevealKind::Split},
        {"diamond", RevealKind::Diamond},
    };
    for (const auto& [name, kind] : kinds)
      if (anim->preset == name) return Reveal{kind, 0, 12, false};
    return std::nullopt;
  };
  if (auto r = from_preset(clip.anim.in)) return r;
  return from_preset(clip.anim.out);
}

Time source_time_wrapped(const Clip& clip, Time m, bool has_length, Time length,
                         Time frame_length) {
  // Without a known, positive length there is nothing to wrap or hold against, so the time passes
  // through.
  if (!(length.us > 0 && has_length)) return m;
  // Negative times wrap as well: with a length of 10, -1 becomes 9.
  if (clip.looped) return Time{static_cast<std::int64_t>(rem_euclid(m.us, length.us))};
  if (clip.play_once) {
    // Holds on the last frame instead of the end itself: a 10 s source with 40 ms frames stops at
    // 9.96 s. At least 1 µs is taken off, and the limit never drops below 0.
    const std::int64_t last =
        std::max<std::int64_t>(sat_sub(length.us, std::max<std::int64_t>(frame_length.us, 1)), 0);
    return Time{std::min(m.us, last)};
  }
  return m;
}

// Each group that lists the clip's media as an angle must have that angle on show; groups that do
// not list it have no say.
bool multicam_shows_at(const Clip& clip, Time at,
                       std::span<const std::pair<GroupId, Time>> group_starts) {
  if (!clip.media_id || clip.group_multicams.empty()) return true;
  for (const GroupMulticam& g : clip.group_multicams) {
    const auto angle = std::find(g.angles.begin(), g.angles.end(), *clip.media_id);
    if (angle == g.angles.end()) continue;
    const auto i = static_cast<std::uint64_t>(angle - g.angles.begin());
    // A group missing from group_starts counts as starting at 0.
    std::int64_t s = 0;
    for (const auto& [group, start] : group_starts) {
      if (group == g.group) {
        s = start.us;
        break;
      }
    }
    const std::int64_t u = sat_sub(at.us, s);
    // Cut times count from the group's start. Before the first cut, or with no cuts, angle 0
    // shows.
    if (!g.cuts.empty() && u >= g.cuts.front().time.us) {
      const MulticamCut* in_force = &g.cuts.front();
      for (const MulticamCut& c : g.cuts)
        if (c.time.us <= u) in_force = &c;
      if (in_force->angle != i) return false;
    } else if (i != 0) {
      return false;
    }
  }
  return true;
}

bool multicam_hears(const Clip& clip) {
  if (!clip.media_id || clip.group_multicams.empty()) return true;
  for (const GroupMulticam& g : clip.group_multicams) {
    // A group with no audio angle chosen silences nobody. Where one is chosen, only its media is
    // heard, and an index past the end silences every angle of the group.
    if (!g.audio) continue;
    if (std::find(g.angles.begin(), g.angles.end(), *clip.media_id) == g.angles.end()) continue;
    const std::uint32_t k = *g.audio;
    if (!(k < g.angles.size() && g.angles[k] == *clip.media_id)) return false;
  }
  return true;
}

LensDistortion lens_distortion(float amount) {
  const float a = clamp_to(amount, -1, 1);
  return {-0.3f * a, a};
}

VideoBox video_box(const FrameStyle& frame, std::array<float, 4> box) {
  const auto [x, y, w, h] = box;
  // Padding per side, in the order top, right, bottom, left, moves and shrinks the box itself and
  // returns 1 beside it. Uniform padding leaves the box alone and returns a factor: 0.1 on both
  // sides gives 0.8.
  if (frame.padding_sides) {
    const float top = clamp_to((*frame.padding_sides)[0], 0, 0.4f);
    const float right = clamp_to((*frame.padding_sides)[1], 0, 0.4f);
    const float bottom = clamp_to((*frame.padding_sides)[2], 0, 0.4f);
    const float left = clamp_to((*frame.padding_sides)[3], 0, 0.4f);
    return {{x + w * left, y + h * top, w * std::max(1 - left - right, 0.05f),
             h * std::max(1 - top - bottom, 0.05f)},
            1};
  }
  return {box, 1 - 2 * clamp_to(frame.padding, 0, 0.4f)};
}

std::vector<std::pair<std::string, float>> stops_in_use(const Gradient& gradient) {
  std::vector<std::pair<std::string, float>> stops;
  // A single stop cannot make a gradient, so fewer than two fall back to the from and to colours.
  // Stops keep their stored order.
  if (gradient.stops.size() >= 2) {
    for (const ColorStop& s : gradient.stops) stops.emplace_back(s.color, s.at);
  } else {
    stops.emplace_back(gradient.from, 0.0f);
    stops.emplace_back(gradient.to, 1.0f);
  }
  return stops;
}

// ---- what the held records' modules evaluate ----

namespace held_eval {

namespace {

thread_local bool clean_look_on = false;
// Shared with the scene that put it in place; replaced, never changed, while shared.
thread_local std::shared_ptr<const FollowTracks> follow_tracks;

}  // namespace

void apply_layer_anims(const layer_anim::LayerAnims& anims, AnimatedTransform& a, Time t,
                       Time duration) {
  anims.apply(a, t, duration);
}

std::string morph_path(std::string_view from, std::string_view to, float fraction) {
  return path_morph::morph(from, to, fraction);
}

namespace {

// Within [lo, hi]; a value that is not a number is left as it is.
float focus_clamp(float v, float lo, float hi) { return std::isnan(v) ? v : std::clamp(v, lo, hi); }

FocusValues focus_values(const model::focus::Focus& focus, std::span<const Keyframe> keys, Time t) {
  FocusValues e;
  KeyedValue blur = keyed_value_at(keys, AnimProp::Focus, t, focus.blur);
  // Focus keys come first; BlurRampAmount keys are consulted only for a Fade without them. The
  // angle below has a similar second choice, but for every shape, and is not limited.
  if (!blur.keyed && focus.shape == FocusShape::Fade)
    blur = keyed_value_at(keys, AnimProp::BlurRampAmount, t, focus.blur);
  e.blur = focus_clamp(blur.value, 0, focus.shape == FocusShape::Lens ? 200.0f : 120.0f);
  KeyedValue angle = keyed_value_at(keys, AnimProp::FocusAngle, t, focus.angle);
  if (!angle.keyed) angle = keyed_value_at(keys, AnimProp::BlurRampAngle, t, focus.angle);
  e.angle = angle.value;
  e.sharp = focus_clamp(keyed_value_at(keys, AnimProp::FocusSharp, t, focus.sharp).value, 0, 2);
  e.softness =
      focus_clamp(keyed_value_at(keys, AnimProp::FocusSoftness, t, focus.softness).value, 0, 2);
  e.x = focus_clamp(keyed_value_at(keys, AnimProp::FocusX, t, focus.x).value, -1, 2);
  e.y = focus_clamp(keyed_value_at(keys, AnimProp::FocusY, t, focus.y).value, -1, 2);
  e.start = focus_clamp(keyed_value_at(keys, AnimProp::BlurRampStart, t, focus.start).value, -1, 2);
  e.end = focus_clamp(keyed_value_at(keys, AnimProp::BlurRampEnd, t, focus.end).value, -1, 2);
  e.shape = focus.shape;
  e.falloff = focus.falloff;
  e.spot = focus.spot;
  e.look = focus.look;
  e.follow = focus.follow;
  return e;
}

}  // namespace

// Expects lengths[i] to be the distance along the path to point i, rising from the first. With
// points (0,0), (10,0), (10,10), lengths 0, 10, 20 and distance 15, the segment starts at index 1,
// f is 0.5, and the result is (10,5) heading a quarter turn.
PathPlace point_at_length(const PathGeometry& geometry, float distance) {
  const auto& pts = geometry.points;
  const auto& len = geometry.lengths;
  if (pts.empty() || len.size() != pts.size()) return {};
  if (pts.size() == 1) return {pts[0][0], pts[0][1], 0};
  float d = std::isnan(distance) ? 0.0f : distance;
  const float total = geometry.total();
  // Wraps in both directions: on a total of 20, -3 becomes 17. Infinite distances are skipped, as
  // the subtraction would turn them into NaN.
  if (geometry.closed && total > 0 && std::isfinite(d)) d -= total * std::floor(d / total);
  const auto it = std::upper_bound(len.begin(), len.end(), d);
  std::size_t i = it == len.begin() ? 0 : static_cast<std::size_t>(it - len.begin()) - 1;
  // Keeps i + 1 a valid index when the distance reaches the end. Past the end of an open path the
  // last segment is extended, which own_transform_at prevents by clamping progress first.
  i = std::min(i, pts.size() - 2);
  const float seg = len[i + 1] - len[i];
  // Repeated points make a segment of length 0; taking its start avoids dividing by zero.
  const float f = seg > 0 ? (d - len[i]) / seg : 0.0f;
  const float dx = pts[i + 1][0] - pts[i][0];
  const float dy = pts[i + 1][1] - pts[i][1];
  return {pts[i][0] + dx * f, pts[i][1] + dy * f, std::atan2(dy, dx)};
}

void set_clean_look(bool on) { clean_look_on = on; }
bool clean_look() { return clean_look_on; }

void set_follow_track(const ClipId& clip, std::vector<FollowSample> samples) {
  // Works on a full copy of the map and then swaps the pointer, so anyone holding the earlier
  // tracks keeps seeing them unchanged. Samples must be in time order, as follow_point relies on
  // it.
  auto tracks = follow_tracks ? std::make_shared<FollowTracks>(*follow_tracks)
                              : std::make_shared<FollowTracks>();
  (*tracks)[clip] = std::move(samples);
  follow_tracks = std::move(tracks);
}

void clear_follow_tracks() { follow_tracks.reset(); }

// Returns the tracks that were in force, which the caller keeps and passes to restore_focus
// afterwards.
std::shared_ptr<const FollowTracks> install_focus(std::shared_ptr<const FollowTracks> tracks) {
  std::swap(follow_tracks, tracks);
  return tracks;
}

void restore_focus(std::shared_ptr<const FollowTracks> previous) {
  follow_tracks = std::move(previous);
}

std::optional<std::array<float, 2>> follow_point(const ClipId& clip, Time t) {
  if (!follow_tracks) return std::nullopt;
  const auto it = follow_tracks->find(clip);
  if (it == follow_tracks->end() || it->second.empty()) return std::nullopt;
  const std::vector<FollowSample>& s = it->second;
  // Before the first sample there is no point, so focus_at keeps its own; after the last one, the
  // last place holds. Getting past both tests means there are at least two samples, so s[k + 1]
  // below exists.
  if (t.us < s.front().time.us) return std::nullopt;
  if (t.us >= s.back().time.us) return std::array<float, 2>{s.back().x, s.back().y};
  std::size_t k = 0;
  while (k + 2 < s.size() && s[k + 1].time.us <= t.us) ++k;
  const FollowSample& a = s[k];
  const FollowSample& b = s[k + 1];
  const float u =
      clamp_to(static_cast<float>(sat_sub(t.us, a.time.us)) /
                   static_cast<float>(std::max<std::int64_t>(sat_sub(b.time.us, a.time.us), 1)),
               0, 1);
  // Eases in and out of each sample, so the speed is zero at every one: a u of 0.25 gives 0.15625.
  const float w = u * u * (3 - 2 * u);
  return std::array<float, 2>{a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w};
}

}  // namespace held_eval

}  // namespace qm_core::model::clip

namespace qm_core::model::focus {

// Defined here because focus_values has internal linkage in this file; focus_at reaches it through
// this method.
clip::FocusValues Focus::evaluate_at(std::span<const animation::Keyframe> keys, Time t) const {
  return clip::held_eval::focus_values(*this, keys, t);
}

}  // namespace qm_core::model::focus
