/*
 * Turns brush strokes into a list of stamps, each with a place, size, angle, colour and the
 * moments at which it is revealed. The work is done in canvas units whose shorter side is 1080,
 * and positions are divided back into fractions at the end. build goes over the strokes twice: the
 * first pass lays out the timeline, whose full length the second needs when it places stamps along
 * each path. Random numbers are seeded per stroke and drawn in a fixed order, so the same strokes
 * give the same stamps.
 */
#include "qm/engine/effects/paint_stamps.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "qm/core/model/hex_colour.hpp"

namespace qm_engine::effects::paint_stamps {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

struct Units {
  float sx = 1080, sy = 1080;
};

// An aspect of 2 gives 2160 by 1080 and 0.5 gives 1080 by 2160. The floor of 0.01 keeps the
// division finite.
Units units_of(float aspect) {
  const float a = std::max(std::isfinite(aspect) ? aspect : 1.0f, 0.01f);
  return a >= 1 ? Units{1080 * a, 1080} : Units{1080, 1080 / a};
}

// One sample in canvas units.
struct Point {
  float x, y, pressure, value, t;
};

std::vector<Point> points_of(const eg::Stroke& s, Units u) {
  std::vector<Point> out;
  const std::size_t n = point_count(s);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float* p = s.points.data() + i * 5;
    out.push_back({p[0] * u.sx, p[1] * u.sy, p[2], p[3], p[4]});
  }
  return out;
}

float length_of(const std::vector<Point>& pts) {
  float total = 0;
  for (std::size_t i = 1; i < pts.size(); ++i)
    total += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
  return total;
}

// Scrambles the seed so that close inputs start far apart. Zero is swapped for 1, because xorshift
// would stay at zero for good.
std::uint32_t mix32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x == 0 ? 1 : x;
}

// The stroke's xorshift-32 generator: numbers in [0, 1).
struct Random {
  std::uint32_t x;
  // Uses the top 24 bits, which a float holds exactly, so the result cannot round up to 1.
  float next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return float(x >> 8) / 16777216.0f;
  }
};

// Smoothstep for x from 0 to 1, flat at both ends: 0.25 gives about 0.156 and 0.5 gives 0.5.
float smooth(float x) { return x * x * (3 - 2 * x); }

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

// A point is five floats: x, y, pressure, value and time. The division drops an incomplete point
// at the end.
std::size_t point_count(const eg::Stroke& stroke) { return stroke.points.size() / 5; }

float stroke_length(const eg::Stroke& stroke, float aspect) {
  return length_of(points_of(stroke, units_of(aspect)));
}

StampSet build(const std::vector<eg::Stroke>& strokes, float aspect, const TipLookup& tips) {
  StampSet set;
  const Units un = units_of(aspect);
  // The timeline: each stroke after its pause, lasting its last point's time or its length
  // drawn at 1500 units a second.
  std::vector<float> durations;
  float T = 0;
  for (const auto& s : strokes) {
    T += std::max(finite_or(s.pause, 0), 0.0f);
    set.starts.push_back(T);
    const auto pts = points_of(s, un);
    const float last_t = pts.empty() ? 0 : finite_or(pts.back().t, 0);
    // An untimed stroke of 3000 units lasts 2 seconds. The floor of 0.05 gives a dot some time
    // too.
    const float d = last_t > 0 ? last_t : std::max(length_of(pts) / 1500.0f, 0.05f);
    durations.push_back(d);
    T += d;
  }
  // Kept above 0 because reveal times are divided by it.
  set.duration = std::max(T, 0.0001f);
  const float n = float(std::max<std::size_t>(strokes.size(), 1));

  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const auto& s = strokes[i];
    const auto& b = s.brush;
    const auto pts = points_of(s, un);
    const auto first = std::uint32_t(set.stamps.size());
    const auto rgb = qm_core::model::parse_hex_rgb8(s.color).value_or(std::array{1.0f, 1.0f, 1.0f});
    // The stroke's index is mixed in, so strokes with the same brush seed still scatter
    // differently.
    Random rng{mix32(std::uint32_t(i) * 0x85EBCA6Bu ^ b.seed ^ 0x9E3779B9u)};
    // Layer -1 means the tip is not taken from the atlas. Round and hard tips keep it and differ
    // by hardness, and a picture tip that cannot be found falls back to it.
    float layer = -1, hardness = b.hardness;
    if (b.tip_asset) {
      layer = float(tips ? tips(*b.tip_asset).value_or(-1) : -1);
    } else if (b.tip == eg::BrushTip::hard) {
      hardness = 0.98f;
    } else if (b.tip != eg::BrushTip::round) {
      layer = float(std::size_t(b.tip));
    }
    std::array<float, 4> grain{};
    if (b.grain)
      grain = {float(std::size_t(b.grain->texture)) + 1, b.grain->scale, b.grain->amount, 0};
    const float L = length_of(pts);
    const bool timed = !pts.empty() && finite_or(pts.back().t, 0) > 0;
    const float size = finite_or(b.size, 0);
    const std::uint32_t copies = std::max<std::uint32_t>(b.count, 1);

    // Places all copies for one point of the path. u is the fraction of the stroke's length
    // covered so far; without recorded times it also gives the time within the stroke.
    auto stamp_at = [&](Point p, float along_stroke, float theta) {
      const float u = std::clamp(along_stroke / std::max(L, 0.0001f), 0.0f, 1.0f);
      const float tau = timed ? p.t : u * durations[i];
      float taper = 1;
      if (b.taper_start > 0) taper = smooth(std::clamp(u / b.taper_start, 0.0f, 1.0f));
      if (b.taper_end > 0)
        taper = std::min(taper, smooth(std::clamp((1 - u) / b.taper_end, 0.0f, 1.0f)));
      // The taper stops at 5 percent, so stroke ends get thin without vanishing.
      const float X = (b.pressure.size ? p.pressure : 1.0f) * size * std::max(taper, 0.05f);
      // Three positions to reveal by: time over the whole timeline, length within this stroke, and
      // stroke by stroke. Halfway along the second of four strokes the last one is (1 + 0.5) / 4 =
      // 0.375.
      const std::array<float, 4> reveal{
          std::clamp((set.starts[i] + tau) / set.duration, 0.0f, 1.0f), u,
          std::clamp((float(i) + u) / n, 0.0f, 1.0f), 0};
      const float c = std::cos(theta), sn = std::sin(theta);
      for (std::uint32_t k = 0; k < copies; ++k) {
        // All five numbers are drawn even when a jitter is off, so changing one brush setting does
        // not shift the random values of the others.
        const float r1 = rng.next(), r2 = rng.next(), r3 = rng.next(), r4 = rng.next(),
                    r5 = rng.next();
        const float stamp_size = (1 - r1 * b.size_jitter) * X;
        float angle = (r3 - 0.5f) * 2 * kPi * b.angle_jitter + b.angle * kPi / 180;
        if (b.follow) angle += theta;
        const float alpha = std::clamp((1 - r4 * b.opacity_jitter) * b.flow * b.opacity *
                                           (b.pressure.opacity ? p.pressure : 1.0f) *
                                           (b.pressure.flow ? p.pressure : 1.0f),
                                       0.0f, 1.0f);
        // Scatter along the path applies only with two or more copies; a single copy moves
        // sideways only.
        const float along = copies >= 2 ? (r5 - 0.5f) * b.scatter * X : 0.0f;
        const float across = (r2 - 0.5f) * 2 * b.scatter * X;
        const float x = p.x + along * c - across * sn, y = p.y + along * sn + across * c;
        Stamp st;
        st.a = {x / un.sx, y / un.sy, stamp_size, angle};
        st.b = {rgb[0], rgb[1], rgb[2], alpha};
        st.c = {layer, hardness, b.roundness, b.wet};
        st.d = reveal;
        st.e = grain;
        set.stamps.push_back(st);
      }
    };

    // A lone point has no segment to walk, so it gets its stamps directly, with a direction of 0.
    // A stroke without points adds none.
    if (pts.size() == 1) {
      stamp_at(pts[0], 0, 0);
    } else {
      float walked = 0;
      for (std::size_t j = 1; j < pts.size(); ++j) {
        const Point& p0 = pts[j - 1];
        const Point& p1 = pts[j];
        const float dx = p1.x - p0.x, dy = p1.y - p0.y;
        const float len = std::hypot(dx, dy);
        // Skips repeated points, which have no direction and would divide by zero, and lengths
        // that are NaN.
        if (!(len > 1e-6f)) continue;
        const float theta = std::atan2(dy, dx);
        for (float at = 0; at <= len;) {
          const float f = at / len;
          const Point p{p0.x + dx * f, p0.y + dy * f, p0.pressure + (p1.pressure - p0.pressure) * f,
                        p0.value + (p1.value - p0.value) * f, p0.t + (p1.t - p0.t) * f};
          stamp_at(p, walked + at, theta);
          // Lighter pressure makes smaller stamps, so the step shrinks with it to keep them
          // overlapping.
          const float q = b.pressure.size ? std::max(p.pressure, 0.05f) : 1.0f;
          const float step = size * b.spacing * q;
          // A size of 20 with a spacing of 0.1 steps 2 units. The minimum of 0.5 makes the loop
          // end even when size or spacing is 0.
          at += std::max(std::isfinite(step) ? step : 0.5f, 0.5f);
        }
        walked += len;
      }
    }
    const auto end = std::uint32_t(set.stamps.size());
    // Neighbouring strokes of the same mode share one run and so one draw. Paint, paint, erase
    // gives two runs. A stroke without stamps may leave an empty run, which draw_stamps skips.
    if (!set.runs.empty() && set.runs.back().erase == s.erase && set.runs.back().end == first)
      set.runs.back().end = end;
    else
      set.runs.push_back({first, end, s.erase});
  }
  return set;
}

}  // namespace qm_engine::effects::paint_stamps
