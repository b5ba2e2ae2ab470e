#include "qm/core/logic/outlines.hpp"

#include <cmath>
#include <cstddef>

namespace qm_core::logic {

namespace pg = model::path_geom;

std::vector<Outline> outlines_of_shapes(std::span<const ShapeOutlines> shapes) {
  std::vector<Outline> out;
  for (const ShapeOutlines& s : shapes) out.insert(out.end(), s.outlines.begin(), s.outlines.end());
  return out;
}

std::vector<const OutlinePoint*> points_of_outlines(std::span<const Outline> outlines) {
  std::vector<const OutlinePoint*> out;
  for (const Outline& o : outlines)
    for (const OutlinePoint& p : o) out.push_back(&p);
  return out;
}

namespace {

pg::Point lerp(pg::Point a, pg::Point b, double t) {
  return {static_cast<float>(a.x + (b.x - a.x) * t), static_cast<float>(a.y + (b.y - a.y) * t)};
}

// The polyline of `m` between lengths `from` and `to` (0 <= from < to <= total), appended to
// `out`; the first point is left out when it repeats the last one already there.
void append_between(const pg::MeasuredPath& m, double from, double to, std::vector<pg::Point>& out) {
  const auto& len = m.lengths;
  auto push = [&out](pg::Point p) {
    if (out.empty() || !(out.back() == p)) out.push_back(p);
  };
  for (std::size_t i = 0; i + 1 < m.points.size(); ++i) {
    const double a = len[i], b = len[i + 1];
    if (b <= from || a >= to || b <= a) continue;
    const double t0 = from > a ? (from - a) / (b - a) : 0.0;
    const double t1 = to < b ? (to - a) / (b - a) : 1.0;
    push(lerp(m.points[i], m.points[i + 1], t0));
    push(lerp(m.points[i], m.points[i + 1], t1));
  }
}

}  // namespace

std::vector<pg::FlatPath> path_trim(const pg::FlatPath& path, double start, double end) {
  const auto m = pg::measure(path.points, path.closed);
  if (!m || !std::isfinite(start) || !std::isfinite(end) || !(start < end)) return {};
  const double total = m->lengths.back();
  pg::FlatPath piece;
  if (path.closed) {
    if (end - start >= 1.0) {
      append_between(*m, 0.0, total, piece.points);
    } else {
      const double a = start - std::floor(start);
      const double b = a + (end - start);
      append_between(*m, a * total, std::min(b, 1.0) * total, piece.points);
      if (b > 1.0) append_between(*m, 0.0, (b - 1.0) * total, piece.points);
    }
  } else {
    const double a = std::max(start, 0.0), b = std::min(end, 1.0);
    if (!(a < b)) return {};
    append_between(*m, a * total, b * total, piece.points);
  }
  if (piece.points.size() < 2) return {};
  return {std::move(piece)};
}

std::vector<pg::FlatPath> trimmed_path_pieces(std::span<const pg::FlatPath> paths, double start,
                                              double end, double offset) {
  std::vector<pg::FlatPath> out;
  for (const pg::FlatPath& p : paths)
    for (pg::FlatPath& piece : path_trim(p, start + offset, end + offset))
      out.push_back(std::move(piece));
  return out;
}

}  // namespace qm_core::logic
