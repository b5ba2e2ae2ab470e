#include "qm/engine/text/text_path.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/motion_path.hpp"

namespace qm_engine::text {

namespace clip = qm_core::model::clip;
namespace pg = qm_core::model::path_geom;

std::optional<TextPathGeometry> text_path_geometry(const clip::TextPath& tp, float W, float H, float size,
                                                   std::optional<float> animated_offset) {
  TextPathGeometry g;
  switch (tp.shape) {
    case clip::TextPathShape::circle: {
      const float r = (std::isnan(W) ? H : std::isnan(H) ? W : std::min(W, H)) / 2;
      g.points = pg::ellipse(pg::EllipseKind::full, 0, 0, r, r).points;
      g.closed = true;
      break;
    }
    case clip::TextPathShape::ellipse:
      g.points = pg::ellipse(pg::EllipseKind::full, 0, 0, W / 2, H / 2).points;
      g.closed = true;
      break;
    case clip::TextPathShape::arc:
      g.points = pg::ellipse(pg::EllipseKind::arc, 0, 0, W / 2, H / 2, tp.sweep).points;
      break;
    case clip::TextPathShape::path:
      if (tp.points.size() >= 2) {
        const auto line = clip::path_points_to_polyline(tp.points, tp.closed, false, W, H);
        for (const auto& p : line.points) g.points.push_back({p[0] - W / 2, p[1] - H / 2});
        g.closed = line.closed;
      } else {
        if (!tp.d) return std::nullopt;
        const auto box = tp.view_box.value_or(std::array<float, 4>{0, 0, 100, 100});
        const float sx = W / std::max(box[2], 0.001f), sy = H / std::max(box[3], 0.001f);
        const auto paths = pg::parse_svg_path(*tp.d, sx, sy, 1);
        if (paths.empty()) return std::nullopt;
        const float dx = W / 2 + box[0] * sx, dy = H / 2 + box[1] * sy;
        for (const auto& p : paths.front().points) g.points.push_back({p.x - dx, p.y - dy});
        g.closed = paths.front().closed;
      }
      break;
  }
  g.offset = animated_offset.value_or(tp.start);
  g.align = tp.align == clip::TextPathAlign::start ? 0.0f : tp.align == clip::TextPathAlign::end ? 1.0f : 0.5f;
  g.baseline = tp.side == clip::TextPathSide::above ? 0.3f * size : -0.4f * size;
  g.gap = 0.28f * size;
  g.upright = tp.upright;
  return g;
}

std::optional<TextPathLayout> text_path_layout(const TextPathGeometry& g, const std::vector<std::array<float, 4>>& pieces,
                                               float margin, float s) {
  std::vector<pg::Point> scaled;
  scaled.reserve(g.points.size());
  for (const auto& p : g.points) scaled.push_back({p.x * s, p.y * s});
  auto measured = pg::measure(scaled, g.closed);
  if (!measured) return std::nullopt;
  TextPathLayout out;
  out.path = std::move(*measured);
  // Lines: pieces within half a pixel of one another's y share one.
  std::vector<std::array<float, 2>> lines;  // y, right end
  for (const auto& r : pieces) {
    auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return std::fabs(l[0] - r[1]) <= 0.5f; });
    if (it == lines.end()) lines.push_back({r[1], r[0] + r[2]});
    else (*it)[1] = std::max((*it)[1], r[0] + r[2]);
  }
  std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
  float total = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) total += std::max(lines[i - 1][1] - margin, 0.0f) + g.gap;
    out.line_starts.push_back({lines[i][0], total});
  }
  if (!lines.empty()) total += std::max(lines.back()[1] - margin, 0.0f) + g.gap;
  const float length = out.path.lengths.back();
  out.start = g.offset * length - std::max(total - g.gap, 0.0f) * s * std::clamp(g.align, 0.0f, 1.0f);
  out.baseline = g.baseline * s;
  out.margin = margin;
  out.scale = s;
  out.upright = g.upright;
  return out;
}

PiecePlace place_piece(const TextPathLayout& l, const std::array<float, 4>& r, float shift) {
  float line_start = 0;
  for (const auto& ls : l.line_starts)
    if (std::fabs(ls[0] - r[1]) <= 0.5f) {
      line_start = ls[1];
      break;
    }
  const float along = (shift + r[0] + r[2] / 2 + line_start - l.margin) * l.scale + l.start;
  const pg::PathPose pose = pg::point_at_length(l.path, along);
  return {pose.x + l.baseline * std::sin(pose.angle), pose.y - l.baseline * std::cos(pose.angle),
          l.upright ? 0.0f : pose.angle};
}

}  // namespace qm_engine::text
