/*
 * Turns a motion path's points into a measured polyline and keeps the result for reuse.
 * MotionPath::geometry asks its cache, which compares the path's shape with the last one it built.
 * On a mismatch the points are flattened into short straight steps, and running distances are
 * added up along them. A path with no usable length is kept as a null result. The cache guards its
 * one entry with a mutex. The reflection tables for the path and its repeat mode come first.
 */
#include "qm/core/model/clip/motion_path.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace qm_core::model::clip {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const MotionRepeat*) {
  static constexpr rec::EnumValue values[] = {
      {"once", "Start to end once, then it stays at the end."},
      {"loop", "Start to end, again and again."},
      {"ping_pong", "Start to end and back, again and again."},
  };
  static constexpr auto desc = rec::enum_desc<MotionRepeat>(
      "MotionRepeat", values, "How a motion path repeats.", "qm_core::model::clip::MotionRepeat");
  return desc;
}

const rec::RecordDesc& describe(const MotionPath*) {
  using T = MotionPath;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::points>("points", rec::required,
                             "The path's points, 0–1 of the canvas (x across, y down), in order."),
      rec::field<&T::closed>("closed", rec::defaulted, "It ends where it began.", rec::skip_false),
      rec::field<&T::smooth>("smooth", rec::defaulted,
                             "Curves pass smoothly through points that have no handle of their "
                             "own.",
                             rec::skip_false),
      rec::field<&T::aspect>("aspect", rec::defaulted,
                             "The canvas's width over its height when drawn (lengths and turns "
                             "are measured in it)."),
      rec::field<&T::start>("start", rec::defaulted,
                            "Where along the path it starts, 0–1 of its length.", rec::skip_zero),
      rec::field<&T::end>("end", rec::defaulted, "Where it ends, 0–1 of its length."),
      rec::field<&T::duration>("duration", rec::optional_defaulted,
                               "How long the trip takes from the layer's start (default: the "
                               "layer's length).",
                               rec::skip_none),
      rec::field<&T::easing>("easing", rec::defaulted,
                             "How it speeds up and slows down along the way."),
      rec::field<&T::orient>("orient", rec::defaulted,
                             "The layer turns with the path (its rotation plus the path's "
                             "direction).",
                             rec::skip_false),
      rec::field<&T::repeat>("repeat", rec::defaulted, "Once, over and over, or there and back.",
                             rec::skip_eq(0)),
  };
  static constexpr rec::RecordDesc desc{
      "MotionPath", fields,
      "A path a layer's centre travels along (a motion path), drawn on the canvas.",
      "qm_core::model::clip::MotionPath"};
  return desc;
}

// ---- geometry ----

namespace {

PathVec add(PathVec a, PathVec b) { return {a[0] + b[0], a[1] + b[1]}; }
PathVec sub(PathVec a, PathVec b) { return {a[0] - b[0], a[1] - b[1]}; }
PathVec mul(PathVec a, float k) { return {a[0] * k, a[1] * k}; }
PathVec div(PathVec a, float k) { return {a[0] / k, a[1] / k}; }
float dist(PathVec a, PathVec b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  return std::sqrt(dx * dx + dy * dy);
}

// Evaluates a cubic Bézier in Bernstein form. The weights sum to 1, so t = 0 gives a, t = 1 gives
// b, and c1 and c2 pull the curve without lying on it in general.
PathVec cubic(PathVec a, PathVec c1, PathVec c2, PathVec b, float t) {
  const float u = 1.0f - t;
  const float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
  return {w0 * a[0] + w1 * c1[0] + w2 * c2[0] + w3 * b[0],
          w0 * a[1] + w1 * c1[1] + w2 * c2[1] + w3 * b[1]};
}

// Samples after the segment's start: a quarter of the control polygon's length, rounded up,
// 2 to 256; a length that is negative or NaN counts as 0.
int sample_count(float polygon) {
  const float l = polygon / 4.0f;
  // Written as a negated test so that NaN, which fails every comparison, lands here too.
  if (!(l > 0.0f)) return 2;
  // Must come before the cast, since converting a huge or infinite float to int is undefined. A
  // polygon of length 100 gives 25 samples, and one of length 10 gives 2.5, rounded up to 3.
  if (l >= 256.0f) return 256;
  return std::max(2, static_cast<int>(std::ceil(l)));
}

}  // namespace

// Control points are worked out in the points' own units and scaled just before sampling, so the
// sample count follows the scaled length. No points give an empty polyline.
Polyline path_points_to_cubics(std::span<const PathPoint> pts, bool closed, bool smooth, float sx,
                               float sy) {
  Polyline out;
  out.closed = closed;
  const std::size_t n = pts.size();
  if (n == 0) return out;
  const PathVec scale{sx, sy};
  auto scaled = [&](PathVec p) { return PathVec{p[0] * scale[0], p[1] * scale[1]}; };
  auto pos = [&](std::size_t i) { return PathVec{pts[i].x, pts[i].y}; };

  out.points.push_back(scaled(pos(0)));
  // An open path of 4 points has 3 segments, a closed one 4, the last leading back to point 0. The
  // early return for n == 0 keeps n - 1 from wrapping round.
  const std::size_t segments = closed ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    const std::size_t j = (i + 1) % n;
    const PathVec a = pos(i), b = pos(j);
    PathVec c1 = a, c2 = b;
    bool shaped = false;
    // A handle is an absolute position, not an offset from its point, and it wins over smoothing.
    if (pts[i].out) {
      c1 = *pts[i].out;
      shaped = true;
    } else if (smooth) {
      shaped = true;
      // Catmull-Rom tangent: a sixth of the way from the previous point to the next. With x at 0,
      // 0.3 and 0.6, c1 is 0.3 + 0.6 / 6 = 0.4. The first point of an open path has no previous
      // neighbour, so c1 stays on it. Adding n before subtracting keeps the unsigned index from
      // going below zero.
      if (closed || i > 0) c1 = add(a, div(sub(b, pos((i + n - 1) % n)), 6.0f));
    }
    if (pts[j].out) {
      // The incoming handle is the outgoing one mirrored through the point: b at 0.5 with its
      // handle at 0.6 gives c2 at 0.4.
      c2 = sub(mul(b, 2.0f), *pts[j].out);
      shaped = true;
    } else if (smooth) {
      shaped = true;
      if (closed || j + 1 < n) c2 = sub(b, div(sub(pos((j + 1) % n), a), 6.0f));
    }
    const PathVec sb = scaled(b);
    // A straight segment needs no samples between its ends.
    if (!shaped) {
      out.points.push_back(sb);
      continue;
    }
    const PathVec sa = scaled(a), s1 = scaled(c1), s2 = scaled(c2);
    const int k = sample_count(dist(sa, s1) + dist(s1, s2) + dist(s2, sb));
    // The last sample is sb itself rather than a computed value, so rounding can't leave a gap
    // before the next segment.
    for (int s = 1; s <= k; ++s)
      out.points.push_back(s == k ? sb : cubic(sa, s1, s2, sb, static_cast<float>(s) / k));
  }
  // The last segment of a closed path ended on the first point again. That duplicate is dropped
  // here, and measure_polyline adds it back.
  if (closed && out.points.size() > 1) out.points.pop_back();
  return out;
}

// Each entry in lengths is the distance from the start to the point with the same index: (0,0),
// (3,4), (3,10) gives 0, 5, 11. Fewer than two points give no geometry.
std::optional<PathGeometry> measure_polyline(std::vector<PathVec> points, bool closed) {
  if (points.size() < 2) return std::nullopt;
  // != also holds when a coordinate is NaN: the walk must still come back.
  if (closed && points.back() != points.front()) points.push_back(points.front());
  PathGeometry g;
  g.closed = closed;
  g.lengths.reserve(points.size());
  g.lengths.push_back(0.0f);
  for (std::size_t j = 1; j < points.size(); ++j)
    g.lengths.push_back(g.lengths.back() + dist(points[j - 1], points[j]));
  // Rejects points that all coincide, and a NaN total as well.
  if (!(g.total() > 0.0f)) return std::nullopt;
  g.points = std::move(points);
  return g;
}

// ---- kept geometry ----

namespace detail {

// The inputs a geometry was built from, kept beside it as the key. Once stored, an entry isn't
// changed, so copies of a cache can share it.
struct PathGeometryCache::Entry {
  std::vector<PathPoint> points;
  bool closed;
  bool smooth;
  float aspect;
  std::shared_ptr<const PathGeometry> geometry;  // null: no usable geometry
};

namespace {

// Bit for bit, so that a path holding NaN still finds the geometry it built.
bool same(float a, float b) {
  // 0.0 and -0.0 count as different here, which costs no more than a rebuild.
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool same_points(std::span<const PathPoint> a, std::span<const PathPoint> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i].x, b[i].x) || !same(a[i].y, b[i].y)) return false;
    if (a[i].out.has_value() != b[i].out.has_value()) return false;
    if (a[i].out &&
        (!same((*a[i].out)[0], (*b[i].out)[0]) || !same((*a[i].out)[1], (*b[i].out)[1])))
      return false;
  }
  return true;
}

}  // namespace

// load() releases the other cache's mutex before this one is taken. Holding both could deadlock
// two threads assigning in opposite directions.
PathGeometryCache& PathGeometryCache::operator=(const PathGeometryCache& o) {
  if (this != &o) {
    auto e = o.load();
    std::lock_guard lock(mutex_);
    entry_ = std::move(e);
  }
  return *this;
}

std::shared_ptr<const PathGeometryCache::Entry> PathGeometryCache::load() const {
  std::lock_guard lock(mutex_);
  return entry_;
}

// The lock is held while building, so threads asking for the same new path don't build it twice. A
// new shape replaces the old entry, but callers still holding the old geometry keep it alive.
std::shared_ptr<const PathGeometry> PathGeometryCache::get(std::span<const PathPoint> points,
                                                           bool closed, bool smooth,
                                                           float aspect) const {
  std::lock_guard lock(mutex_);
  if (entry_ && entry_->closed == closed && entry_->smooth == smooth &&
      same(entry_->aspect, aspect) && same_points(entry_->points, points))
    return entry_->geometry;
  // fmax: a NaN aspect measures as the narrowest canvas rather than poisoning every length.
  const float sx = std::fmax(aspect, 0.05f) * 1000.0f;
  // Height becomes 1000 units and width 1000 times the aspect, so lengths are comparable in both
  // directions: at aspect 2, the point (0.5, 0.5) lies at (1000, 500).
  auto measured =
      measure_polyline(path_points_to_cubics(points, closed, smooth, sx, 1000.0f).points, closed);
  auto entry = std::make_shared<Entry>();
  entry->points.assign(points.begin(), points.end());
  entry->closed = closed;
  entry->smooth = smooth;
  entry->aspect = aspect;
  if (measured) entry->geometry = std::make_shared<const PathGeometry>(std::move(*measured));
  entry_ = std::move(entry);
  return entry_->geometry;
}

}  // namespace detail

// The fields are passed as the key on each call, so changing them needs no explicit invalidation.
std::shared_ptr<const PathGeometry> MotionPath::geometry() const {
  return geometry_cache.get(points, closed, smooth, aspect);
}

}  // namespace qm_core::model::clip
