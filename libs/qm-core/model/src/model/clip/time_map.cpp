/*
 * Converts between positions in a clip and amounts of source footage when the speed follows a
 * curve. speed_table copies a curve, fills in missing slopes, floors the speeds and stores a
 * running integral at the points. The SpeedTable lookups then find the segment around a position
 * and evaluate its cubic Hermite polynomial. source_offset and timeline_offset use them with
 * positions divided by the clip's duration, so the table works in fractions of the clip. Points
 * must be in ascending order, because the segment search is binary.
 */
#include "qm/core/model/clip/time_map.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "qm/core/model/animation/curve_slopes.hpp"

namespace qm_core::model::timing {

namespace {

using speed_curve::SpeedCurve;
using speed_curve::SpeedPoint;

constexpr std::size_t kMaxTablePoints = 32;

// Width h, position s from 0 to 1, end speeds p0 and p1, end slopes m0 and m1. Slopes are per unit
// of `at`, not per unit of s, which is why the formulas multiply them by h.
struct Segment {
  double h, s, p0, p1, m0, m1;
};

// The segment holding `u` (u inside the points' span), with the position in it.
Segment segment_at(const SpeedTable& t, std::size_t k, double u) {
  const double h = t.at[k + 1] - t.at[k];
  const double s = h > 0 ? (u - t.at[k]) / h : 0.0;
  return {h, s, t.speed[k], t.speed[k + 1], t.slope[k], t.slope[k + 1]};
}

// Index k of the segment [at[k], at[k+1]] holding u; the table has at least two points.
std::size_t find_segment(const SpeedTable& t, double u) {
  // upper_bound gives the first point past u, so the segment starts one before it. With points 0,
  // 0.5 and 1, u = 0.5 gives k = 1, while u = 1 gives 2 and is capped to 1 so that k + 1 stays a
  // valid index.
  const auto it = std::upper_bound(t.at.begin(), t.at.end(), u);
  std::size_t k = static_cast<std::size_t>(it - t.at.begin());
  k = k == 0 ? 0 : k - 1;
  return std::min(k, t.at.size() - 2);
}

// The Hermite integral from the segment's start to position s in it.
double segment_integral(const Segment& g) {
  // At s = 1 this comes to h * ((p0 + p1) / 2 + h * (m0 - m1) / 12): level ends with speeds 1 and
  // 3 over a width of 0.5 cover 1.0.
  const double s = g.s, s2 = s * s, s3 = s2 * s, s4 = s3 * s;
  return g.h * (g.p0 * (s - s3 + s4 / 2) + g.h * g.m0 * (s2 / 2 - 2 * s3 / 3 + s4 / 4) +
                g.p1 * (s3 - s4 / 2) + g.h * g.m1 * (s4 / 4 - s3 / 3));
}

double segment_speed(const Segment& g) {
  const double s = g.s, s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * g.p0 + (s3 - 2 * s2 + s) * g.h * g.m0 + (-2 * s3 + 3 * s2) * g.p1 +
         (s3 - s2) * g.h * g.m1;
}

double segment_slope(const Segment& g) {
  if (!(g.h > 0)) return 0;
  const double s = g.s, s2 = s * s;
  return ((6 * s2 - 6 * s) * g.p0 + (3 * s2 - 4 * s + 1) * g.h * g.m0 + (-6 * s2 + 6 * s) * g.p1 +
          (3 * s2 - 2 * s) * g.h * g.m1) /
         g.h;
}

}  // namespace

double SpeedTable::speed_at(double u) const {
  if (at.size() < 2) return 1;
  if (u <= at.front()) return speed.front();
  if (u >= at.back()) return speed.back();
  const std::size_t k = find_segment(*this, u);
  return segment_speed(segment_at(*this, k, u));
}

double SpeedTable::slope_at(double u) const {
  if (at.size() < 2 || u < at.front() || u > at.back()) return 0;
  const std::size_t k = find_segment(*this, u);
  return segment_slope(segment_at(*this, k, u));
}

// Past either end the integral goes on in a straight line at the end speed, in step with the
// constant speed that speed_at returns there. Without a usable table it acts as speed 1.
double SpeedTable::integral_at(double u) const {
  if (at.size() < 2) return u;
  if (u <= at.front()) return integral.front() + (u - at.front()) * speed.front();
  if (u >= at.back()) return integral.back() + (u - at.back()) * speed.back();
  const std::size_t k = find_segment(*this, u);
  return integral[k] + segment_integral(segment_at(*this, k, u));
}

double SpeedTable::inverse_integral(double v) const {
  if (at.size() < 2) return v;
  if (v <= integral.front()) return at.front() + (v - integral.front()) / speed.front();
  if (v >= integral.back()) return at.back() + (v - integral.back()) / speed.back();
  const auto it = std::upper_bound(integral.begin(), integral.end(), v);
  std::size_t k = static_cast<std::size_t>(it - integral.begin());
  k = std::min(k == 0 ? 0 : k - 1, at.size() - 2);
  // Newton inside the segment's bracket, falling back to halving when a step leaves it.
  double lo = at[k], hi = at[k + 1];
  double u = lo + (hi - lo) * 0.5;
  const double span = integral[k + 1] - integral[k];
  // The first guess treats the speed as constant across the segment; the midpoint stands only when
  // the segment covers nothing.
  if (span > 0) u = lo + (hi - lo) * std::clamp((v - integral[k]) / span, 0.0, 1.0);
  for (int i = 0; i < 60; ++i) {
    const double f = integral_at(u) - v;
    if (std::fabs(f) <= 1e-12) break;
    if (f > 0)
      hi = u;
    else
      lo = u;
    const double d = speed_at(u);
    // Newton gets the first 12 rounds and halving the rest, so a slowly converging case still
    // closes in on the root within the bracket.
    double next = d > 0 && i < 12 ? u - f / d : (lo + hi) * 0.5;
    if (!(next > lo && next < hi)) next = (lo + hi) * 0.5;
    if (next == u) break;
    u = next;
  }
  return u;
}

void fill_slopes(SpeedCurve& curve) {
  auto& p = curve.points;
  const std::size_t n = p.size();
  // A point alone has no neighbours to take a slope from: it is left as it is.
  if (n < 2) return;
  std::vector<double> at(n), speed(n);
  for (std::size_t k = 0; k < n; ++k) {
    at[k] = p[k].at;
    speed[k] = p[k].speed;
  }
  const std::vector<double> d = animation::speed_curve_slopes(speed, at, 0, n - 1);
  for (std::size_t k = 0; k < n; ++k) {
    if (p[k].slope) continue;
    // The ends, peaks, valleys and points beside a flat stretch stay level, so the curve never
    // overshoots its points.
    if (k == 0 || k + 1 == n || !(d[k - 1] * d[k] > 0)) {
      p[k].slope = 0.0f;
      continue;
    }
    // A harmonic mean weighted by the neighbouring widths, which leans towards the gentler side:
    // equal widths with slopes 2 and 6 give 3, not 4.
    const double h0 = at[k] - at[k - 1], h1 = at[k + 1] - at[k];
    const double a = h1 + 2 * h0, b = h0 + 2 * h1;
    p[k].slope = static_cast<float>((a + b) / (a / d[k] + b / d[k - 1]));
  }
}

std::optional<SpeedTable> speed_table(const SpeedCurve& curve) {
  const std::size_t n = curve.points.size();
  if (n < 2 || n > kMaxTablePoints) return std::nullopt;
  SpeedCurve filled = curve;
  fill_slopes(filled);
  SpeedTable t;
  for (const SpeedPoint& pt : filled.points) {
    t.at.push_back(pt.at);
    // A NaN speed would poison every later integral; it counts as the slowest.
    t.speed.push_back(pt.speed >= 0.001f ? double(pt.speed) : 0.001);
    t.slope.push_back(pt.slope && std::isfinite(*pt.slope) ? double(*pt.slope) : 0.0);
  }
  t.integral.resize(n);
  // Starting at at[0] * speed[0] makes integral_at(0) come out as 0 even when the first point lies
  // after 0, as the stretch before it runs at the first speed.
  t.integral[0] = t.at[0] * t.speed[0];
  for (std::size_t k = 0; k + 1 < n; ++k) {
    Segment g = segment_at(t, k, t.at[k + 1]);
    g.s = 1;
    t.integral[k + 1] = t.integral[k] + (g.h > 0 ? segment_integral(g) : 0.0);
  }
  return t;
}

double source_offset(const TimeMap& map, double offset_us) {
  // The ramps shift the position before the curve is read, so the curve sees the shifted offset;
  // speed_at for a TimeMap relies on the same order.
  if (map.ramp_in || map.ramp_out) offset_us += ramp_offset(map, offset_us);
  const double d = static_cast<double>(map.duration.us);
  if (map.table && d > 0) return map.table->integral_at(offset_us / d) * d * map.speed;
  return offset_us * map.speed;
}

// Undoes the table and the constant speed but not the ramps, so it is the inverse of source_offset
// only for maps without them. The 0.01 floor on the speed keeps the divisions finite.
double timeline_offset(const TimeMap& map, double source_us) {
  const double speed = std::max(map.speed, 0.01);
  const double d = static_cast<double>(map.duration.us);
  if (map.table && d > 0) return map.table->inverse_integral(source_us / (speed * d)) * d;
  return source_us / speed;
}

// Takes the part of the curve from a to b and stretches it to 0..1. Slopes shrink by the same
// factor: cutting 0.25 to 0.75 leaves a point at 0.5 in the middle, and its slope of 4 becomes 2.
// New end points are sampled from the table, or get speed 1 and slope 0 when there is none. Inner
// points without a slope stay without one.
SpeedCurve cut_speed_curve(const SpeedCurve& curve, double a, double b) {
  const std::optional<SpeedTable> table = speed_table(curve);
  const double span = std::max(b - a, 1e-12);
  auto speed_at = [&](double u) { return table ? table->speed_at(u) : 1.0; };
  auto slope_at = [&](double u) { return table ? table->slope_at(u) : 0.0; };

  SpeedCurve out;
  if (curve.preset) out.preset = speed_curve::SpeedPreset::Custom;
  auto push = [&](double at, float speed, std::optional<float> slope, bool last) {
    SpeedPoint p{static_cast<float>(at), speed, slope};
    if (!out.points.empty() && std::fabs(at - double(out.points.back().at)) < 1e-7) {
      // The end point stays at 1; anything else keeps the point already there.
      if (last) out.points.back() = p;
      return;
    }
    out.points.push_back(p);
  };
  push(0.0, static_cast<float>(speed_at(a)), static_cast<float>(slope_at(a) * span), false);
  for (const SpeedPoint& p : curve.points) {
    if (!(p.at > a + 1e-9 && p.at < b - 1e-9)) continue;
    std::optional<float> slope;
    if (p.slope) slope = static_cast<float>(*p.slope * span);
    push((p.at - a) / span, p.speed, slope, false);
  }
  push(1.0, static_cast<float>(speed_at(b)), static_cast<float>(slope_at(b) * span), true);
  return out;
}

}  // namespace qm_core::model::timing
