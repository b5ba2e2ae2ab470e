/*
 * Sorts a text's glyphs into rows and works out what the rows hand on to their glyphs. A glyph's
 * index becomes a unit, the unit picks a row, and the boxes gathered through that lookup then give
 * the blur ramp and the pivot, so the boxes come first and both steps need the same units and
 * rows. Lining pieces up with the block is a separate step that reads finished boxes. The
 * functions share no state: they read their arguments and return a new result.
 */
#include "compositor/text_rows.hpp"

#include <algorithm>
#include <cmath>

namespace qm_engine::compositor::text_pass {

std::optional<std::size_t> row_of_glyph(std::size_t k, std::span<const std::int64_t> units,
                                        std::span<const RowRange> rows) {
  const std::int64_t unit = k < units.size() ? units[k] : static_cast<std::int64_t>(k);
  // Ranges are half-open, so with rows [0, 5) and [5, 9) unit 5 falls in the second; an empty
  // range holds nothing.
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (unit >= rows[r].start && unit < rows[r].end) return r;
  return std::nullopt;
}

std::vector<RowBox> row_boxes(std::span<const GlyphQuad> quads, std::span<const std::int64_t> units,
                              std::span<const RowRange> rows, std::size_t first_row,
                              std::size_t row_count) {
  std::vector<RowBox> out(row_count);
  for (std::size_t i = 0; i < row_count; ++i) {
    RowBox& b = out[i];
    for (std::size_t k = 0; k < quads.size(); ++k) {
      // An empty optional equals no number, so a glyph in no row is passed over. Here quads[k] has
      // to be glyph k, counted from 0.
      if (row_of_glyph(k, units, rows) != first_row + i) continue;
      const GlyphQuad& q = quads[k];
      const float x1 = q.x + q.width, y1 = q.y + q.height;
      // The first glyph sets the edges outright, or the box would stretch to the origin. A NaN
      // edge it brings stays, since later comparisons with it fail too.
      if (!b.present) {
        b = {true, q.x, q.y, x1, y1};
        continue;
      }
      // A NaN compares false, so it moves no edge.
      if (q.x < b.x0) b.x0 = q.x;
      if (q.y < b.y0) b.y0 = q.y;
      if (x1 > b.x1) b.x1 = x1;
      if (y1 > b.y1) b.y1 = y1;
    }
  }
  return out;
}

std::vector<GlyphRowValues> row_glyph_values(
    std::span<const GlyphQuad> quads, std::size_t first, std::span<const std::int64_t> units,
    std::span<const RowRange> rows, std::span<const RowBox> boxes, std::span<const RowLook> looks,
    std::span<const RowOffset> offsets, const LayerRowDefaults& defaults) {
  std::vector<GlyphRowValues> out;
  out.reserve(quads.size());
  const GlyphRowValues fallback{defaults.offset.dx, defaults.offset.dy, defaults.pivot_x,
                                defaults.pivot_y,   defaults.left_blur, defaults.right_blur,
                                defaults.rotation,  defaults.opacity};
  for (std::size_t j = 0; j < quads.size(); ++j) {
    const auto k = row_of_glyph(first + j, units, rows);
    // Boxes, looks and offsets are indexed by the row's own number, so the three spans must start
    // at row 0.
    if (!k || *k >= boxes.size() || *k >= looks.size() || *k >= offsets.size() ||
        !boxes[*k].present) {
      out.push_back(fallback);
      continue;
    }
    const RowBox& b = boxes[*k];
    const RowLook& look = looks[*k];
    const GlyphQuad& q = quads[j];
    // At least one pixel, so that a row of no width does not divide by zero.
    const float width = std::max(b.x1 - b.x0, 1.0f);
    const float left = std::clamp((q.x - b.x0) / width, 0.0f, 1.0f);
    const float right = std::clamp((q.x + q.width - b.x0) / width, 0.0f, 1.0f);
    const float h = look.blur;
    GlyphRowValues v;
    // In a row 100 wide with a blur of 8, a glyph from 25 to 50 has left 0.25 and right 0.5: edge
    // `left` gives it blurs of 6 and 4, edge `right` 2 and 4.
    switch (look.blur_edge) {
      case BlurEdge::left:
        v.left_blur = (1 - left) * h;
        v.right_blur = h * (1 - right);
        break;
      case BlurEdge::right:
        v.left_blur = left * h;
        v.right_blur = h * right;
        break;
      case BlurEdge::all:
        v.left_blur = h;
        v.right_blur = h;
        break;
    }
    v.dx = defaults.offset.dx + offsets[*k].dx;
    v.dy = defaults.offset.dy + offsets[*k].dy;
    v.pivot_x = (b.x0 + b.x1) / 2 + v.dx;
    v.pivot_y = (b.y0 + b.y1) / 2 + v.dy;
    v.rotation = look.rotation;
    v.opacity = look.opacity;
    out.push_back(v);
  }
  return out;
}

std::vector<EdgeShift> edge_shifts(const RowBox& block, std::span<const EdgePiece> pieces) {
  std::vector<EdgeShift> out;
  out.reserve(pieces.size());
  for (const EdgePiece& p : pieces) {
    if (!p.box.present) {
      out.push_back({});
      continue;
    }
    // With a block from 0 to 100 and a piece from 20 to 50, kinds 1 to 4 give -20, 50, -50 and 80.
    // The block's own present flag is not read.
    float shift = 0;
    switch (p.anchor.kind) {
      case 1:
        shift = block.x0 - p.box.x0;
        break;
      case 2:
        shift = block.x1 - p.box.x1;
        break;
      case 3:
        shift = block.x0 - p.box.x1;
        break;
      case 4:
        shift = block.x1 - p.box.x0;
        break;
      default:
        break;
    }
    out.push_back({shift + p.anchor.offset, p.anchor.value});
  }
  return out;
}

}  // namespace qm_engine::compositor::text_pass
