/*
 * Sets text along a curve. A text path is first turned into points centred on the middle of its W
 * by H box, then scaled and measured, with the text's lines chained one after another into a
 * single stretch along it. Pieces are placed last, each by the path position and angle under its
 * middle. The layout from text_path_layout carries the measured path, line shifts and start that
 * place_piece needs, so it must be built first.
 */
#include "qm/engine/text/text_path.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/motion_path.hpp"

namespace qm_engine::vector {

namespace pg = qm_core::model::path_geom;

std::vector<PlacedPathGlyph> place_path_glyphs(std::span<const PathGlyph> glyphs,
                                               std::span<const LineShift> shifts,
                                               const pg::MeasuredPath& path,
                                               const PathGlyphSettings& settings,
                                               std::span<const PathGlyph> overrides,
                                               std::size_t first) {
  std::vector<PlacedPathGlyph> out;
  out.reserve(glyphs.size());
  for (std::size_t j = 0; j < glyphs.size(); ++j) {
    const PathGlyph& g = glyphs[j];
    float shift = 0;
    // The first line within half a pixel of the glyph's y gives the shift; without a match the
    // glyph is placed as if on the first line, with shift 0.
    for (const LineShift& line : shifts)
      if (std::fabs(line.line - g.y) < 0.5f) {
        shift = line.shift;
        break;
      }
    // Distance along the path of the glyph's middle. Advance 10, x 20, shift 0, anchor shift 5 and
    // start 100 give 5 + 20 - 5 + 100 = 120.
    const float along = g.advance * 0.5f + (shift + g.x) - settings.anchor_shift + settings.start;
    const pg::PathPose pose = pg::point_at_length(path, along);
    PlacedPathGlyph placed;
    // An override replaces only the glyph handed back; position and angle still come from `g`.
    placed.glyph = first + j < overrides.size() ? overrides[first + j] : g;
    // Moves off the path along its normal. At angle 0 the x stays and y drops by `side`, so a
    // positive side lifts the glyph where y grows downwards.
    placed.x = pose.x + settings.side * std::sin(pose.angle);
    placed.y = pose.y - settings.side * std::cos(pose.angle);
    placed.rotation = settings.upright ? 0.0f : pose.angle;
    out.push_back(placed);
  }
  return out;
}

}  // namespace qm_engine::vector

namespace qm_engine::text {

namespace clip = qm_core::model::clip;
namespace pg = qm_core::model::path_geom;

std::optional<TextPathGeometry> text_path_geometry(const clip::TextPath& tp, float W, float H,
                                                   float size,
                                                   std::optional<float> animated_offset) {
  TextPathGeometry g;
  switch (tp.shape) {
    case clip::TextPathShape::circle: {
      // A NaN side leaves the other one to set the diameter.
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
        const auto line = clip::path_points_to_cubics(tp.points, tp.closed, false, W, H);
        for (const auto& p : line.points) g.points.push_back({p[0] - W / 2, p[1] - H / 2});
        g.closed = line.closed;
      } else {
        if (!tp.d) return std::nullopt;
        const auto box = tp.view_box.value_or(std::array<float, 4>{0, 0, 100, 100});
        const float sx = W / std::max(box[2], 0.001f), sy = H / std::max(box[3], 0.001f);
        const auto paths = pg::parse_svg_path(*tp.d, sx, sy, 1);
        if (paths.empty()) return std::nullopt;
        // Brings the view box's centre to the origin. With W 200 and a box from 10, 100 wide, sx
        // is 2 and dx is 100 + 20 = 120, so x 60, scaled to 120, lands on 0. Only the first
        // subpath is used.
        const float dx = W / 2 + box[0] * sx, dy = H / 2 + box[1] * sy;
        for (const auto& p : paths.front().points) g.points.push_back({p.x - dx, p.y - dy});
        g.closed = paths.front().closed;
      }
      break;
  }
  g.offset = animated_offset.value_or(tp.start);
  g.align = tp.align == clip::TextPathAlign::start ? 0.0f
            : tp.align == clip::TextPathAlign::end ? 1.0f
                                                   : 0.5f;
  // Becomes the sideways shift in place_path_glyphs: at size 50, 15 for above and -20 otherwise.
  g.baseline = tp.side == clip::TextPathSide::above ? 0.3f * size : -0.4f * size;
  g.gap = 0.28f * size;
  g.upright = tp.upright;
  return g;
}

std::optional<TextPathLayout> text_path_layout(const TextPathGeometry& g,
                                               const std::vector<std::array<float, 4>>& pieces,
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
  // A piece is read as x, y, width; each line keeps the y of its first piece and the furthest
  // right end.
  for (const auto& r : pieces) {
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const auto& l) { return std::fabs(l[0] - r[1]) <= 0.5f; });
    if (it == lines.end())
      lines.push_back({r[1], r[0] + r[2]});
    else
      (*it)[1] = std::max((*it)[1], r[0] + r[2]);
  }
  std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
  float total = 0;
  // Right ends 110 and 90 with margin 10 and gap 14 put the lines at 0 and 114; total ends at 114
  // + 80 + 14 = 208. Starts stay unscaled while shifts are in path units.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) total += std::max(lines[i - 1][1] - margin, 0.0f) + g.gap;
    out.line_starts.push_back({lines[i][0], total});
    out.line_shifts.push_back({lines[i][0], total * s});
  }
  if (!lines.empty()) total += std::max(lines.back()[1] - margin, 0.0f) + g.gap;
  const float length = out.path.lengths.back();
  // The last gap is taken off again, leaving 194 of text. On a path of 1000 with offset 0.5, align
  // 0.5 and scale 1, the text starts at 500 - 97 = 403.
  out.start =
      g.offset * length - std::max(total - g.gap, 0.0f) * s * std::clamp(g.align, 0.0f, 1.0f);
  out.baseline = g.baseline * s;
  out.margin = margin;
  out.scale = s;
  out.upright = g.upright;
  return out;
}

PiecePlace place_piece(const TextPathLayout& l, const std::array<float, 4>& r, float shift) {
  // x and width are scaled, but y is not: it is only the key matched against line_shifts, whose
  // line values are unscaled too.
  const vector::PathGlyph glyph{(shift + r[0]) * l.scale, r[1], r[2] * l.scale};
  const vector::PathGlyphSettings settings{l.start, l.margin * l.scale, l.baseline, l.upright};
  const auto placed =
      vector::place_path_glyphs({&glyph, 1}, l.line_shifts, l.path, settings, {}, 0);
  return {placed[0].x, placed[0].y, placed[0].rotation};
}

}  // namespace qm_engine::text
