/*
 * Turns a keyframe easing into a curve from progress to eased progress, and describes the easings
 * as data. Easing::apply clamps the progress to 0–1 and visits the variant with Curve, which has
 * one formula for each alternative. The spring with a set bounce and the custom bezier hand over
 * to helper functions. Results can leave 0–1 where a curve pulls back or overshoots.
 */
#include "qm/core/model/animation/easing.hpp"

#include <cmath>

namespace qm_core::model::animation {

namespace rec = qm_core::rec;

namespace easing {

const rec::RecordDesc& describe(const SpringBounce*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&SpringBounce::bounce>("bounce", rec::required, "Bounce, 0–0.9."),
  };
  static constexpr rec::RecordDesc desc{"Easing::SpringBounce",
                                        fields,
                                        {},
                                        "qm_core::model::animation::Easing::SpringBounce",
                                        rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const CubicBezier*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&CubicBezier::x1>("x1", rec::required, "First control point x (0–1)."),
      rec::field<&CubicBezier::y1>("y1", rec::required, "First control point y."),
      rec::field<&CubicBezier::x2>("x2", rec::required, "Second control point x (0–1)."),
      rec::field<&CubicBezier::y2>("y2", rec::required, "Second control point y."),
  };
  static constexpr rec::RecordDesc desc{"Easing::CubicBezier",
                                        fields,
                                        {},
                                        "qm_core::model::animation::Easing::CubicBezier",
                                        rec::record_variant};
  return desc;
}

}  // namespace easing

// Only the last two alternatives have parameters, described by the overloads above; the others are
// plain names.
const rec::VariantDesc& describe(const Easing*) {
  using namespace easing;
  static constexpr rec::AltDesc alts[] = {
      rec::unit_alt<Linear>("linear", "Constant speed."),
      rec::unit_alt<EaseIn>("ease_in", "Starts slow (cubic)."),
      rec::unit_alt<EaseOut>("ease_out", "Ends slow (cubic)."),
      rec::unit_alt<EaseInOut>("ease_in_out", "Slow at both ends (cubic). The default."),
      rec::unit_alt<ExpoIn>("expo_in", "Slow start that accelerates hard (exponential)."),
      rec::unit_alt<ExpoOut>("expo_out", "Fast start, long soft landing (exponential)."),
      rec::unit_alt<ExpoInOut>("expo_in_out", "Exponential at both ends: snappy and dramatic."),
      rec::unit_alt<BackIn>("back_in", "Pulls back before leaving."),
      rec::unit_alt<BackOut>("back_out", "Overshoots, then settles."),
      rec::unit_alt<ElasticOut>("elastic_out", "Springs past the target and wobbles to rest."),
      rec::unit_alt<BounceOut>("bounce_out", "Bounces at the end like a dropped ball."),
      rec::unit_alt<Spring>("spring", "Damped spring (natural UI motion)."),
      rec::unit_alt<Hold>("hold", "Holds the value, then jumps at the next keyframe."),
      rec::record_alt<SpringBounce>(
          "spring_bounce",
          "A spring with a set bounce: 0 = settles without overshoot,\n0.2–0.4 = a lively "
          "landing, up to 0.9 = very bouncy. Settles by the next key."),
      rec::record_alt<CubicBezier>(
          "cubic_bezier", "Custom cubic bezier (like CSS `cubic-bezier(x1, y1, x2, y2)`)."),
  };
  static constexpr auto desc =
      rec::external<Easing>("Easing", alts, "How a value travels from one keyframe to the next.",
                            "qm_core::model::animation::Easing");
  return desc;
}

namespace {

// Clamp that lets NaN through, so a NaN progress stays NaN.
float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float cube(float v) { return v * v * v; }

float spring_bounce(float bounce, float x) {
  // The envelope still leaves about 0.1 % at the end, so the last value is set to exactly 1.
  if (x >= 1.0f) return 1.0f;
  // fmin/fmax drop a NaN bounce, which then reads as 0 (critically damped).
  float z = 1.0f - std::fmin(0.9f, std::fmax(0.0f, bounce));
  // Keeps rounding in 1 - 0.9 from taking the damping below 0.1.
  z = std::fmax(z, 0.1f);
  const float w = 6.9f / z;  // z * w = 6.9: the envelope is ~0.1 % by x = 1
  // Near z = 1 the root below goes to 0 and z / s would divide by it, so the critically damped
  // formula takes over.
  if (z >= 0.999f) return 1.0f - (1.0f + w * x) * std::exp(-w * x);
  // Underdamped case. A bounce of 0.4 gives z = 0.6, w = 11.5, s = 0.8 and wd = 9.2.
  const float s = std::sqrt(1.0f - z * z);
  const float wd = w * s;
  return 1.0f - ((z / s) * std::sin(wd * x) + std::cos(wd * x)) * std::exp(-z * w * x);
}

// Finds the curve parameter t at which the bezier's x equals the progress, then returns its y
// there. With both control x values clamped to 0–1 the curve never runs backwards in x. The y
// values are left free, so the result can overshoot.
float cubic_bezier(const easing::CubicBezier& c, float x) {
  const float x1 = clamp01(c.x1);
  const float x2 = clamp01(c.x2);
  auto bx = [&](float t) {
    const float u = 1.0f - t;
    return 3.0f * u * u * t * x1 + 3.0f * u * t * t * x2 + t * t * t;
  };
  // The derivative of bx, which the Newton steps divide by.
  auto dbx = [&](float t) {
    const float u = 1.0f - t;
    return 3.0f * u * u * x1 + 6.0f * u * t * (x2 - x1) + 3.0f * t * t * (1.0f - x2);
  };
  // The progress is the first guess, and at most eight Newton steps refine it.
  float t = x;
  for (int step = 0; step < 8; ++step) {
    const float err = bx(t) - x;
    if (std::fabs(err) < 0.00001f) break;
    const float d = dbx(t);
    // On a nearly flat stretch the division would throw t far off, so the current t is kept.
    if (std::fabs(d) < 0.000001f) break;
    t = clamp01(t - err / d);
  }
  const float u = 1.0f - t;
  return 3.0f * u * u * t * c.y1 + 3.0f * u * t * t * c.y2 + t * t * t;
}

// Visitor that carries the progress, already clamped by Easing::apply. A new alternative needs its
// own overload here for the visit to compile.
struct Curve {
  float x;
  float operator()(const easing::Linear&) const { return x; }
  float operator()(const easing::EaseIn&) const { return cube(x); }
  float operator()(const easing::EaseOut&) const { return 1.0f - cube(1.0f - x); }
  float operator()(const easing::EaseInOut&) const {
    // The halves meet at 0.5: 4 × 0.125 and 1 - 0.5 × 1 both give 0.5.
    return x < 0.5f ? 4.0f * cube(x) : 1.0f - 0.5f * cube(2.0f - 2.0f * x);
  }
  float operator()(const easing::ExpoIn&) const {
    // The power alone would give about 0.001 at 0, so the start is set to exactly 0. ExpoOut does
    // the same for its end.
    return x <= 0.0f ? 0.0f : std::pow(2.0f, 10.0f * x - 10.0f);
  }
  float operator()(const easing::ExpoOut&) const {
    return x >= 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * x);
  }
  float operator()(const easing::ExpoInOut&) const {
    // The progress is within 0–1, so this returns exactly 0 or 1.
    if (x <= 0.0f || x >= 1.0f) return x;
    if (x < 0.5f) return 0.5f * std::pow(2.0f, 20.0f * x - 10.0f);
    return 0.5f * (2.0f - std::pow(2.0f, 10.0f - 20.0f * x));
  }
  // Negative until x is about 0.63, then climbs to 2.70158 - 1.70158 = 1 at the end.
  float operator()(const easing::BackIn&) const { return 2.70158f * cube(x) - 1.70158f * x * x; }
  float operator()(const easing::BackOut&) const {
    const float u = x - 1.0f;
    return 1.0f + 2.70158f * cube(u) + 1.70158f * u * u;
  }
  float operator()(const easing::ElasticOut&) const {
    if (x <= 0.0f || x >= 1.0f) return x;
    // The sine repeats every 0.3 of x while the power shrinks the swing.
    return std::pow(2.0f, -10.0f * x) * std::sin((10.0f * x - 0.75f) * 2.0943952f) + 1.0f;
  }
  float operator()(const easing::BounceOut&) const {
    // Four arcs of one parabola that meet at 1. The second dips to 0.75, the third to 0.9375 and
    // the last to 0.984375.
    constexpr float n = 7.5625f;
    if (x < 0.36363637f) return n * x * x;
    if (x < 0.72727275f) {
      const float u = x - 0.54545456f;
      return n * u * u + 0.75f;
    }
    if (x < 0.90909094f) {
      const float u = x - 0.8181818f;
      return n * u * u + 0.9375f;
    }
    const float u = x - 0.95454544f;
    return n * u * u + 0.984375f;
  }
  float operator()(const easing::Spring&) const {
    return 1.0f - std::cos(12.0f * x) * std::exp(-6.0f * x) * (1.0f - 0.2f * x);
  }
  float operator()(const easing::Hold&) const { return x >= 1.0f ? 1.0f : 0.0f; }
  float operator()(const easing::SpringBounce& s) const { return spring_bounce(s.bounce, x); }
  float operator()(const easing::CubicBezier& c) const { return cubic_bezier(c, x); }
};

}  // namespace

// Progress outside 0–1 is held at the nearer end, so -0.5 gives the same result as 0.
float Easing::apply(float t) const {
  return std::visit(Curve{clamp01(t)}, static_cast<const EasingBase&>(*this));
}

}  // namespace qm_core::model::animation
