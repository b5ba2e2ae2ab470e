// The In, Out and Combo presets as numbers on the evaluated transform. Everything is 32-bit
// float arithmetic, and the jitter is a function of the frame number, so any moment can be
// evaluated alone.
#include "qm/core/model/clip/layer_anim.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/clip/clip_eval.hpp"

namespace qm_core::model::layer_anim {

namespace {

using clip::AnimatedTransform;
namespace ez = animation::easing;

// Float literals keep the expressions in 32-bit arithmetic; a double constant would promote them
// and change the rounding.
constexpr float two_pi = 6.2831855f;
constexpr float three_pi = 9.424778f;
constexpr float four_pi = 12.566371f;
constexpr float five_pi = 15.707963f;

// x minus x truncated toward zero: negative for negative x.
float fract(float x) { return x - std::trunc(x); }

// The hash's fraction is taken against floor, so it lies in [0, 1) and the jitter in [-1, 1]
// whatever the sign of the sine: a shake stays within its stated size and a flicker only dims.
float rnd(float n, float c) {
  // The large factor scatters neighbouring values of `n` over unrelated fractions. `c` selects a
  // separate sequence, so x, y and rotation do not shake in step.
  const float x = std::sin(n * 12.9898f + c) * 43758.547f;
  return x - std::floor(x);
}
float jitter(float n, float c) { return 2.0f * rnd(n, c) - 1.0f; }

// A NaN passes through unchanged, because both comparisons are false and each call then returns
// its first argument.
float clamp_to(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// A NaN amount leaves the flash as it is.
void raise_flash(AnimatedTransform& a, float amount) {
  // The stronger flash wins and flashes do not add up: a Combo's 0.8 over an In's 1.0 leaves 1.0.
  if (amount > a.flash) a.flash = amount;
}

bool is_even(float n) { return std::fmod(n, 2.0f) == 0.0f; }

// The order must match in_out_names, and `none` must stay last, because its value doubles as the
// number of presets.
enum class InOut {
  fade,
  flash,
  flash_zoom,
  pop,
  punch,
  spring,
  glass_pop,
  slide_left,
  slide_right,
  slide_up,
  slide_down,
  whip_left,
  whip_right,
  drop,
  rise,
  bounce,
  zoom_in,
  zoom_out,
  zoom_blur,
  grow,
  swirl,
  shake,
  unfold,
  rock,
  strobe,
  spin,
  tilt,
  flip,
  blur,
  wipe,
  iris,
  blinds,
  doors,
  diamond,
  glitch,
  none
};

constexpr std::string_view in_out_names[] = {
    "fade",       "flash",       "flash_zoom", "pop",        "punch",     "spring",     "glass_pop",
    "slide_left", "slide_right", "slide_up",   "slide_down", "whip_left", "whip_right", "drop",
    "rise",       "bounce",      "zoom_in",    "zoom_out",   "zoom_blur", "grow",       "swirl",
    "shake",      "unfold",      "rock",       "strobe",     "spin",      "tilt",       "flip",
    "blur",       "wipe",        "iris",       "blinds",     "doors",     "diamond",    "glitch"};
// Catches a missing or extra name, but not two names that have changed places.
static_assert(std::size(in_out_names) == static_cast<std::size_t>(InOut::none));

enum class Combo {
  pulse,
  breathe,
  // Its name in the table is "float", which is a C++ keyword and cannot be an enumerator.
  floating,
  swing,
  wobble,
  shake,
  vibrate,
  flicker,
  strobe,
  heartbeat,
  beat_zoom,
  beat_flash,
  rock,
  bounce,
  jello,
  none
};

constexpr std::string_view combo_names[] = {
    "pulse",  "breathe",   "float",     "swing",      "wobble", "shake",  "vibrate", "flicker",
    "strobe", "heartbeat", "beat_zoom", "beat_flash", "rock",   "bounce", "jello"};
static_assert(std::size(combo_names) == static_cast<std::size_t>(Combo::none));

// string_view equality compares lengths before bytes, and nothing allocates.
template <class E, std::size_t N>
E find_name(const std::string_view (&names)[N], std::string_view name) {
  // The row index becomes the enumerator, which is why each table must keep its enum's order. An
  // unknown name ends as `none`, which the apply functions ignore.
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<E>(i);
  return E::none;
}

// The In easing of a preset and its mirror for the Out.
struct Easings {
  animation::Easing in;
  animation::Easing out;
};

Easings easings_of(InOut p) {
  switch (p) {
    case InOut::pop:
    case InOut::punch:
    case InOut::spring:
    case InOut::flash_zoom:
      // Back curves run past their end value, which takes the amount below 0 and lets a pop swell
      // before it settles: with e = -0.1, 1 - 0.6 * e is a scale of 1.06.
      return {ez::BackOut{}, ez::BackIn{}};
    case InOut::swirl:
    case InOut::whip_left:
    case InOut::whip_right:
    case InOut::zoom_blur:
      return {ez::ExpoOut{}, ez::ExpoIn{}};
    case InOut::bounce:
      return {ez::BounceOut{}, ez::EaseIn{}};
    case InOut::rock:
    case InOut::shake:
    case InOut::flash:
    case InOut::unfold:
    case InOut::strobe:
      // rock and shake do not read the eased amount at all; they fade with the raw closeness.
      return {ez::Linear{}, ez::Linear{}};
    default:
      return {ez::EaseOut{}, ez::EaseIn{}};
  }
}

// `a` is the eased distance from rest (1 is fully away, 0 is at rest), `r` the uneased closeness
// to rest, `h` is -1 for an In and 1 for an Out, and `s` is the time in seconds. Results are
// multiplied into or added to `t`, so they build on what the transform already holds.
void apply_in_out(AnimatedTransform& t, InOut preset, float a, float r, float h, float s) {
  // `e` keeps some overshoot for movement and scale, while `g` is held to 0–1 for opacity, blur
  // and flash, where an overshoot would give values out of range.
  const float e = clamp_to(a, -0.5f, 1.5f);
  const float g = clamp_to(e, 0.0f, 1.0f);
  const float k = clamp_to(r, 0.0f, 1.0f);
  const float v = 1.0f - g;
  switch (preset) {
    case InOut::fade:
      t.opacity *= v;
      break;
    case InOut::pop:
      t.opacity *= v;
      t.scale *= std::max(0.0f, 1.0f - 0.6f * e);
      break;
    case InOut::drop:
      t.y += 0.25f * h * e;
      t.opacity *= v;
      break;
    case InOut::rise:
      t.y += -0.25f * h * e;
      t.opacity *= v;
      break;
    case InOut::grow:
    case InOut::spring:
      // `e` can reach 1.5, where 1 - e is -0.5; the floor at 0 keeps the scale factor from turning
      // negative.
      t.scale *= std::max(0.0f, 1.0f - e);
      break;
    case InOut::rock:
      // Two and a half swings that die away as k nears 1. At r = 0.1 the sine is at its peak,
      // giving 0.9 * 14 = 12.6 degrees.
      t.rotation += (1.0f - k) * 14.0f * std::sin(five_pi * r);
      break;
    case InOut::spin:
      t.rotation += 180.0f * h * e;
      t.opacity *= v;
      t.scale *= std::max(0.0f, 1.0f - 0.5f * e);
      break;
    case InOut::tilt:
      t.rotate_x += -70.0f * h * e;
      t.opacity *= v;
      break;
    case InOut::flip:
      t.rotate_y += 90.0f * h * g;
      break;
    case InOut::blur:
      t.blur += 40.0f * g;
      t.opacity *= clamp_to(1.0f - 0.8f * g, 0.0f, 1.0f);
      break;
    case InOut::wipe:
    case InOut::iris:
    case InOut::doors:
    case InOut::blinds:
    case InOut::diamond:
      // These five differ only in name here; each lowers the same `reveal` amount.
      t.reveal *= 1.0f - g;
      break;
    case InOut::flash:
      raise_flash(t, g);
      break;
    case InOut::punch:
      t.opacity *= clamp_to(1.0f - 0.7f * g, 0.0f, 1.0f);
      t.scale *= 1.0f + 0.35f * e;
      break;
    case InOut::swirl:
      t.rotation += 220.0f * h * e;
      t.blur += 30.0f * g;
      t.opacity *= v;
      t.scale *= std::max(0.0f, 1.0f - 0.7f * e);
      break;
    case InOut::shake: {
      // The frame number changes 30 times a second, so the offset holds for a thirtieth of a
      // second and is the same whenever that moment is evaluated; s = 0.5 gives n = 15.
      const float n = std::floor(s * 30.0f);
      t.x += 0.03f * (1.0f - k) * jitter(n, 1);
      t.y += 0.03f * (1.0f - k) * jitter(n, 7);
      t.rotation += 4.0f * (1.0f - k) * jitter(n, 3);
      break;
    }
    case InOut::bounce:
      // `h` is not used, so an Out leaves on the same side the In came from.
      t.y += -0.6f * e;
      break;
    case InOut::unfold: {
      const float n = std::floor(s * 30.0f);
      t.blur += 24.0f * g;
      t.rotation += 3.0f * (1.0f - k) * jitter(n, 5);
      t.x += 0.012f * (1.0f - k) * jitter(n, 9);
      t.y += 0.012f * (1.0f - k) * jitter(n, 2);
      t.opacity *= clamp_to(1.0f - 0.9f * g, 0.0f, 1.0f);
      t.scale *= 1.0f + 0.25f * g;
      break;
    }
    case InOut::strobe:
      // Dark on even steps of a twentieth of a second, which makes ten blinks a second. The test
      // on `g` ends the blinking near rest, so the layer settles visible.
      if (g > 0.05f && is_even(std::floor(s * 20.0f))) t.opacity *= 0.0f;
      raise_flash(t, 0.4f * g);
      break;
    case InOut::glitch:
      if (g > t.glitch) t.glitch = g;
      t.opacity *= clamp_to(1.0f - 0.6f * g, 0.0f, 1.0f);
      break;
    case InOut::zoom_in:
      t.opacity *= v;
      // With h = -1 an In grows from 0.55 to 1, and with h = 1 an Out goes on from 1 to 1.45, so
      // the size rises at both ends. zoom_out turns the sign round.
      t.scale *= 1.0f + 0.45f * h * e;
      break;
    case InOut::zoom_out:
      t.opacity *= v;
      t.scale *= 1.0f - 0.45f * h * e;
      break;
    case InOut::slide_up:
      // An In starts 1.1 above the resting y value and an Out ends 1.1 below it, so both travel
      // the same way. The other slides and whips work alike.
      t.y += -1.1f * h * e;
      break;
    case InOut::slide_down:
      t.y += 1.1f * h * e;
      break;
    case InOut::slide_left:
      t.x += -1.1f * h * e;
      break;
    case InOut::slide_right:
      t.x += 1.1f * h * e;
      break;
    case InOut::whip_left:
      t.x += -1.1f * h * e;
      t.blur += 60.0f * g;
      break;
    case InOut::whip_right:
      t.x += 1.1f * h * e;
      t.blur += 60.0f * g;
      break;
    case InOut::zoom_blur:
      t.blur += 50.0f * g;
      t.opacity *= clamp_to(1.0f - 0.8f * g, 0.0f, 1.0f);
      t.scale *= 1.0f - 0.6f * h * e;
      break;
    case InOut::flash_zoom:
      raise_flash(t, g);
      t.scale *= 1.0f - 0.2f * h * e;
      break;
    case InOut::glass_pop: {
      // A squash that dies away: the width grows by the share the height loses. At k = 0.125 the
      // sine is 1 and w is about 0.037.
      const float w = 0.07f * std::exp(-5.0f * k) * std::sin(four_pi * k);
      const float width = t.width * (1.0f + w);
      const float height = t.height * (1.0f - w);
      // Grown about the centre: the corner moves back by half the growth.
      t.x -= (width - t.width) * 0.5f;
      t.y -= (height - t.height) * 0.5f;
      t.width = width;
      t.height = height;
      t.opacity *= clamp_to(k / 0.15f, 0.0f, 1.0f);
      // Starts at 0, since cosine and exponential are both 1 at k = 0, overshoots to about 1.1 at
      // k = 1/3 and settles close to 1.
      t.scale *= std::max(0.0f, 1.0f - std::cos(three_pi * k) * std::exp(-7.0f * k));
      break;
    }
    case InOut::none:
      break;
  }
}

// A narrow bell that is 1 at `centre` and already down to about 0.3 at 0.05 of a cycle away. The
// distance does not wrap round the end of the cycle.
float bump(float phi, float centre) {
  const float d = (phi - centre) * 22.0f;
  return std::exp(-(d * d));
}

// `phi` is the position within the cycle and drives the periodic presets; the jittered ones use
// `s`, so their pattern does not repeat with each cycle.
void apply_combo(AnimatedTransform& t, Combo preset, float phi, float s) {
  const float w = two_pi * phi;
  const float A = std::sin(w);
  switch (preset) {
    case Combo::rock:
      t.rotation += 10.0f * A;
      break;
    case Combo::swing:
      t.rotation += 6.0f * A;
      break;
    case Combo::wobble:
      t.rotate_y += 14.0f * A;
      break;
    case Combo::jello:
      t.rotate_y += 8.0f * std::sin(3.0f * w);
      t.rotation += 2.0f * std::sin(2.0f * w);
      break;
    case Combo::pulse:
      // The raised cosine runs from 0 to 1 and back, so the layer only grows: 1.06 at phi = 0.5
      // and its own size at the ends of the cycle.
      t.scale *= 1.0f + 0.06f * (0.5f - 0.5f * std::cos(w));
      break;
    case Combo::floating:
      t.y += -0.015f * A;
      break;
    case Combo::bounce:
      // Half the angle gives one hop per cycle, highest at phi = 0.5.
      t.y += -0.04f * std::abs(std::sin(w / 2.0f));
      break;
    case Combo::breathe:
      t.opacity *= 0.85f + 0.15f * (0.5f * A + 0.5f);
      t.scale *= 1.0f + 0.03f * A;
      break;
    case Combo::strobe:
      if (phi > 0.5f) t.opacity *= 0.0f;
      break;
    case Combo::shake: {
      const float n = std::floor(s * 24.0f);
      t.x += 0.006f * jitter(n, 1);
      t.y += 0.006f * jitter(n, 7);
      break;
    }
    case Combo::vibrate: {
      const float n = std::floor(s * 40.0f);
      t.x += 0.012f * jitter(n, 3);
      t.y += 0.012f * jitter(n, 11);
      t.rotation += 1.5f * jitter(n, 5);
      break;
    }
    case Combo::flicker: {
      const float n = std::floor(s * 18.0f);
      t.opacity *= 0.7f + 0.3f * std::abs(jitter(n, 4));
      break;
    }
    case Combo::heartbeat:
      // Two beats per cycle: a peak of about 1.07 at 0.1 and a weaker one of about 1.049 at 0.28.
      t.scale *= 1.0f + 0.07f * (bump(phi, 0.1f) + 0.7f * bump(phi, 0.28f));
      break;
    case Combo::beat_zoom:
      t.scale *= 1.0f + 0.12f * bump(phi, 0.05f);
      break;
    case Combo::beat_flash:
      raise_flash(t, 0.8f * bump(phi, 0.04f));
      break;
    case Combo::none:
      break;
  }
}

// The length is at least 1 µs before the cap, as the caller divides by it. On a 2 s layer an
// animation of 1.5 s plays in full when alone, but is cut to 1 s when the other end is also
// animated.
float length_of(const LayerAnim& anim, float layer, bool other_end) {
  const float own = std::max(static_cast<float>(anim.duration.us), 1.0f);
  return std::min(own, other_end ? layer / 2.0f : layer);
}

}  // namespace

// Lets a caller supply its own amount, closeness and direction, with no easing or timing applied
// here.
void in_out_preset(AnimatedTransform& a, std::string_view preset, float amount, float closeness,
                   float direction, float seconds) {
  apply_in_out(a, find_name<InOut>(in_out_names, preset), amount, closeness, direction, seconds);
}

bool is_combo_preset(std::string_view name) {
  return find_name<Combo>(combo_names, name) != Combo::none;
}

// Applies In, then Out, then Combo to the same transform, so where they coincide their effects
// build up. `t` counts from the layer's start.
void LayerAnims::apply(AnimatedTransform& a, Time t, Time duration) const {
  if (empty()) return;
  const float L = std::max(static_cast<float>(duration.us), 1.0f);
  const float T = static_cast<float>(t.us);
  const float s = T / 1000000.0f;

  if (in) {
    const float len = length_of(*in, L, out.has_value());
    // The comparison is strict, so at T = len the In has ended and adds nothing.
    if (T < len) {
      const InOut preset = find_name<InOut>(in_out_names, in->preset);
      const float p = T / len;
      const float eased = easings_of(preset).in.apply(p);
      // Easing rises from 0 to 1, so it is turned round to give the distance still to go. With len
      // = 500,000 and T = 125,000, p is 0.25 and serves as the closeness.
      apply_in_out(a, preset, 1.0f - eased, p, -1.0f, s);
    }
  }
  if (out) {
    const float len = length_of(*out, L, in.has_value());
    if (T > L - len) {
      const InOut preset = find_name<InOut>(in_out_names, out->preset);
      // Runs from 0 where the Out begins to 1 at the layer's end: with L = 4,000,000, len =
      // 1,000,000 and T = 3,250,000, q is 0.25 and the closeness 0.75.
      const float q = (T - (L - len)) / len;
      const float eased = easings_of(preset).out.apply(q);
      apply_in_out(a, preset, eased, 1.0f - q, 1.0f, s);
    }
  }
  if (combo) {
    // The floor of a tenth of a second also keeps the division away from zero. With that cycle, T
    // = 250,000 gives 2.5 cycles and a phase of 0.5.
    const float cycle = std::max(static_cast<float>(combo->duration.us), 100000.0f);
    apply_combo(a, find_name<Combo>(combo_names, combo->preset), fract(T / cycle), s);
  }
}

}  // namespace qm_core::model::layer_anim
