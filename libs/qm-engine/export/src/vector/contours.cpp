// A letter's contours flattened and joined with Clipper's union under the non-zero rule.
#include "qm/engine/vector/contours.hpp"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm_engine::vector {

namespace {

// Clipper works on integers: a 1/4096 unit grid is far below what a letter shows.
constexpr double kGrid = 4096;
// Coordinates past this would leave Clipper's fast integer range; such a letter stays as given.
constexpr double kLargest = 1e9;

float distance(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Appends points along the cubic up to and including p3. The start p0 is left out, because the
// caller has already added it.
void flatten_segment(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, float tolerance,
                     std::vector<std::pair<double, double>>& out) {
  // Length of the control polygon beyond the straight chord, a cheap measure of bend. The step
  // count grows with its root: an excess of 4 at tolerance 0.25 gives sqrt(16), so 4 steps. A
  // straight segment keeps 1.
  const float excess = distance(p0, c1) + distance(c1, c2) + distance(c2, p3) - distance(p0, p3);
  std::uint32_t steps = 1;
  if (!(excess < 0.0001f)) {
    const double m = std::ceil(std::sqrt(double(excess) / double(tolerance)));
    // The negated comparison sends a NaN to the largest value too, since casting it to an integer
    // is undefined. The clamp then brings it down to 32.
    steps = !(m < double(std::numeric_limits<std::uint32_t>::max()))
                ? std::numeric_limits<std::uint32_t>::max()
                : std::uint32_t(m);
    steps = std::clamp<std::uint32_t>(steps, 2, 32);
  }
  for (std::uint32_t j = 1; j <= steps; ++j) {
    const float t = float(j) / float(steps), u = 1 - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.emplace_back(a * p0.x + b * c1.x + c * c2.x + d * p3.x,
                     a * p0.y + b * c1.y + c * c2.y + d * p3.y);
  }
}

ClipperLib::Path to_clipper(const std::vector<std::pair<double, double>>& points) {
  ClipperLib::Path path;
  path.reserve(points.size());
  for (const auto& [x, y] : points)
    path.emplace_back(ClipperLib::cInt(std::llround(x * kGrid)),
                      ClipperLib::cInt(std::llround(y * kGrid)));
  return path;
}

// Clipper winds holes against their outer outline, so their areas subtract. Both axes carry kGrid,
// hence the square.
double clipper_area(const ClipperLib::Paths& paths) {
  double sum = 0;
  for (const auto& p : paths) sum += ClipperLib::Area(p);
  return sum / (kGrid * kGrid);
}

}  // namespace

// Shoelace sum whose sign follows the winding: (0,0), (1,0), (1,1), (0,1) gives twice = 2, so 1.
// The index wraps, so the first point need not be repeated, and an empty list gives 0.
double signed_area(const std::vector<std::pair<double, double>>& points) {
  double twice = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto& [x0, y0] = points[i];
    const auto& [x1, y1] = points[(i + 1) % points.size()];
    twice += x0 * y1 - x1 * y0;
  }
  return twice / 2;
}

void spoke_paths(std::uint64_t n, float r, std::uint64_t first, std::uint64_t end,
                 std::vector<BezPath>& out) {
  if (n == 0) return;
  for (std::uint64_t i = first; i < end; ++i) {
    // Spoke 0 points towards negative y. With n = 4, spoke 1 is a quarter turn on and runs from
    // (0.12r, 0) to (r, 0).
    const float a = (float(i) * 6.2831855f) / float(n);
    const float s = std::sin(a), c = std::cos(a);
    out.push_back(BezPath::from_polygon({{0.12f * r * s, -0.12f * r * c}, {r * s, -r * c}}, false));
  }
}

std::vector<BezPath> paths_to_unit(std::span<const BezPath> paths, Vec2 centre, float s) {
  std::vector<BezPath> out(paths.begin(), paths.end());
  // Controls are absolute points, not offsets from their vertex, so they move the same way. With
  // centre (10, 10) and s = 5, (20, 15) becomes (2, 1). The caller must pass a non-zero s.
  const auto move = [&](Vec2& p) { p = {(p.x - centre.x) / s, (p.y - centre.y) / s}; };
  for (BezPath& p : out) {
    std::for_each(p.vertices.begin(), p.vertices.end(), move);
    std::for_each(p.in_controls.begin(), p.in_controls.end(), move);
    std::for_each(p.out_controls.begin(), p.out_controls.end(), move);
  }
  return out;
}

std::vector<std::vector<std::pair<double, double>>> flatten_paths(std::span<const BezPath> paths,
                                                                  float tolerance) {
  std::vector<std::vector<std::pair<double, double>>> out;
  out.reserve(paths.size());
  if (!(tolerance > 0)) tolerance = 0.25f;
  for (const BezPath& p : paths) {
    // Added before the emptiness check so that result i still belongs to path i.
    auto& points = out.emplace_back();
    const std::size_t n =
        std::min({p.vertices.size(), p.in_controls.size(), p.out_controls.size()});
    if (n == 0) continue;
    points.emplace_back(p.vertices[0].x, p.vertices[0].y);
    // A closed path has one more segment, from the last vertex back to the first: 4 vertices give
    // 4 segments closed and 3 open.
    const std::size_t segments = p.closed ? n : n - 1;
    for (std::size_t k = 0; k < segments; ++k) {
      const std::size_t e = (k + 1) % n;
      flatten_segment(p.vertices[k], p.out_controls[k], p.in_controls[e], p.vertices[e], tolerance,
                      points);
    }
  }
  return out;
}

std::vector<BezPath> merge_contours(std::span<const BezPath> paths, float tolerance) {
  std::vector<BezPath> open;
  std::vector<BezPath> closed;
  // Only closed paths enclose an area to unite. Open ones are set aside and go after the merged
  // outlines, so the order of the input is not kept when a merge happens.
  for (const BezPath& p : paths) (p.closed ? closed : open).push_back(p);
  if (closed.empty()) return {paths.begin(), paths.end()};

  const auto flat = flatten_paths(closed, tolerance);
  ClipperLib::Paths subject;
  double summed = 0;
  for (const auto& points : flat) {
    if (points.size() < 3) continue;
    // A NaN fails this test as well, so no such value reaches the rounding in to_clipper.
    for (const auto& [x, y] : points)
      if (!(std::abs(x) < kLargest && std::abs(y) < kLargest)) return {paths.begin(), paths.end()};
    subject.push_back(to_clipper(points));
    summed += ClipperLib::Area(subject.back());
  }
  summed /= kGrid * kGrid;
  ClipperLib::Clipper c;
  c.AddPaths(subject, ClipperLib::ptSubject, true);
  ClipperLib::Paths united;
  if (!c.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
    return {paths.begin(), paths.end()};
  ClipperLib::CleanPolygons(united);
  std::erase_if(united, [](const ClipperLib::Path& p) { return p.size() < 3; });

  // Contours that neither overlap nor cross give back as many outlines with the same area:
  // they keep their curves. The area's slack is the integer grid's rounding along the outline.
  const double merged = clipper_area(united);
  double perimeter = 0;
  for (const auto& points : flat)
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto& [x0, y0] = points[i];
      const auto& [x1, y1] = points[(i + 1) % points.size()];
      perimeter += std::hypot(x1 - x0, y1 - y0);
    }
  const double slack = perimeter * 2 / kGrid + 1e-9 * std::abs(merged);
  // Absolute values make the overall winding irrelevant. Two separate squares of area 100 wound
  // alike sum to 200 and unite to 200, so the curves stay; half overlapping, they become one
  // outline and are replaced by the polygon.
  if (united.size() == subject.size() && std::abs(std::abs(summed) - std::abs(merged)) <= slack)
    return {paths.begin(), paths.end()};

  std::vector<BezPath> out;
  out.reserve(united.size() + open.size());
  for (const ClipperLib::Path& p : united) {
    std::vector<Vec2> pts;
    pts.reserve(p.size());
    for (const auto& q : p) pts.push_back({float(double(q.X) / kGrid), float(double(q.Y) / kGrid)});
    out.push_back(BezPath::from_polygon(pts, true));
  }
  for (auto& p : open) out.push_back(std::move(p));
  return out;
}

}  // namespace qm_engine::vector
