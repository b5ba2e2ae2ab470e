/*
 * Computes lists of points and lengths: polygon and star corners, arcs, turned or rescaled
 * outlines, blended mask outlines, segment lengths and rings walked from a chosen start. The
 * functions keep no state and don't call one another; each builds a new vector from its arguments.
 * Where first and last appear together they form a half-open index range, so a caller can ask for
 * just part of a list.
 */
#include "qm/core/model/geometry_lists.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm_core::model::geometry {

// For a star, n counts tips and inner corners together, so five tips need n = 10. The quarter turn
// taken off theta puts vertex 0 in the middle of the y = 0 edge: with n = 4 in a 100 by 100 box, k
// = 0 gives (50, 0) and k = 1 gives (100, 50).
std::vector<BoxPoint> polygon_vertices(std::size_t n, bool star, double inner_ratio, double w,
                                       double h, std::size_t first, std::size_t last) {
  const double inner = std::clamp(inner_ratio, 0.05, 1.0);
  std::vector<BoxPoint> out;
  for (std::size_t k = first; k < last; ++k) {
    const double theta = static_cast<double>(k) * 2 * std::numbers::pi / static_cast<double>(n) -
                         std::numbers::pi / 2;
    const double r = star && k % 2 == 1 ? inner : 1.0;
    out.push_back({w / 2 + r * (w / 2) * std::cos(theta), h / 2 + r * (h / 2) * std::sin(theta)});
  }
  return out;
}

// n counts steps, not points: index n lands on a1, so a list with both ends needs last = n + 1.
// Angles are in radians.
std::vector<path_geom::Point> arc_points(float a0, float a1, std::size_t n, float cx, float cy,
                                         float rx, float ry, std::size_t first, std::size_t last) {
  std::vector<path_geom::Point> out;
  for (std::size_t i = first; i < last; ++i) {
    const float theta = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n);
    out.push_back({cx + rx * std::cos(theta), cy + ry * std::sin(theta)});
  }
  return out;
}

// Scale stretches x only, and before the turn, so the rotation happens in the stretched space and
// the result stays there. With scale 2, centre (0.5, 0.5) and 90 degrees, (1, 0.5) goes to about
// (1, -0.5).
std::vector<OutlineVertex> outline_vertices_transformed(std::span<const OutlineVertex> outline,
                                                        float scale, float cx, float cy,
                                                        float degrees) {
  const float theta = degrees * 0.017453292f;
  const float c = std::cos(theta), s = std::sin(theta);
  const auto map = [&](path_geom::Point p) {
    const float dx = scale * (p.x - cx), dy = p.y - cy;
    return path_geom::Point{scale * cx + c * dx + s * dy, cy - s * dx + c * dy};
  };
  std::vector<OutlineVertex> out;
  for (const OutlineVertex& v : outline) {
    OutlineVertex m{std::nullopt, map(v.point)};
    // A handle is a position, not an offset, so it takes the same mapping as its point.
    if (v.handle) m.handle = map(*v.handle);
    out.push_back(m);
  }
  return out;
}

// w and h are divisors and must not be zero.
std::vector<OutlineVertex> outline_vertices_normalised(std::span<const OutlineVertex> outline,
                                                       float ox, float oy, float w, float h) {
  const auto map = [&](path_geom::Point p) {
    return path_geom::Point{(p.x - ox) / w, (p.y - oy) / h};
  };
  std::vector<OutlineVertex> out;
  for (const OutlineVertex& v : outline) {
    OutlineVertex m{std::nullopt, map(v.point)};
    if (v.handle) m.handle = map(*v.handle);
    out.push_back(m);
  }
  return out;
}

// Stops at the shorter outline; t isn't clamped, so values outside 0–1 extrapolate.
std::vector<mask::MaskPoint> mask_vertices_lerp(std::span<const mask::MaskPoint> a,
                                                std::span<const mask::MaskPoint> b, float t,
                                                std::size_t first) {
  const auto lerp = [t](float p, float q) { return p + (q - p) * t; };
  std::vector<mask::MaskPoint> out;
  for (std::size_t i = first; i < std::min(a.size(), b.size()); ++i)
    out.push_back({lerp(a[i].x, b[i].x), lerp(a[i].y, b[i].y), lerp(a[i].in_x, b[i].in_x),
                   lerp(a[i].in_y, b[i].in_y), lerp(a[i].out_x, b[i].out_x),
                   lerp(a[i].out_y, b[i].out_y)});
  return out;
}

std::vector<float> segment_lengths(std::span<const path_geom::Point> points) {
  std::vector<float> out;
  // Starts at 1 because each length looks back one point: n points give n - 1 lengths, and none or
  // one gives an empty list.
  for (std::size_t i = 1; i < points.size(); ++i)
    out.push_back(std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y));
  return out;
}

std::vector<path_geom::Point> ring_points(std::span<const path_geom::Point> ring,
                                          std::size_t offset, bool reverse, std::size_t first,
                                          std::size_t last) {
  const std::size_t n = ring.size();
  std::vector<path_geom::Point> out;
  // An empty ring has to leave here, before the modulo by n.
  if (n == 0) return out;
  // Indices past the end go round again. With n = 5, offset 1 and reverse, k = 0, 1, 2 picks 1, 0,
  // 4.
  for (std::size_t k = first; k < last; ++k) {
    // Unsigned arithmetic that wraps, reduced modulo n.
    const std::size_t at = reverse ? (n - k % n + offset % n) % n : (k % n + offset % n) % n;
    out.push_back(ring[at]);
  }
  return out;
}

}  // namespace qm_core::model::geometry
