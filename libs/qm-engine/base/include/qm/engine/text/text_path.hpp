// Text laid along a path: the path of a text clip as a polyline centred on its box, with where
// the text starts, how it is aligned and how far the letters stand off the line; and the layout
// that places each piece of the text's raster at its distance along that path.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "qm/core/model/clip/text_motion.hpp"
#include "qm/core/model/path_geom.hpp"

namespace qm_engine::vector {

// A laid-out glyph (or piece) of a text on a path: its left edge, its line's y and its advance.
struct PathGlyph {
  float x = 0, y = 0, advance = 0;
  bool operator==(const PathGlyph&) const = default;
};
// How far along the path a line of the text starts.
struct LineShift {
  float line = 0;  // the line's y
  float shift = 0;
};
struct PathGlyphSettings {
  float start = 0;         // arc length added to every glyph
  float anchor_shift = 0;  // arc length taken off every glyph
  float side = 0;          // the baseline's distance from the path along its normal
  bool upright = false;    // letters stay unturned
};
struct PlacedPathGlyph {
  PathGlyph glyph;
  float x = 0, y = 0;
  float rotation = 0;  // radians
};

// Each glyph at the arc length of its middle: half its advance, plus its x and its line's
// shift (the first entry whose line lies less than 0.5 from the glyph's y; 0 when none does),
// less the anchor shift, plus the start. The point is moved off the path by `side` along the
// normal and turned with the path's heading unless upright. The glyph written out is
// `overrides[first + j]` where that list has one, else its own.
std::vector<PlacedPathGlyph> place_path_glyphs(std::span<const PathGlyph> glyphs,
                                               std::span<const LineShift> shifts,
                                               const qm_core::model::path_geom::MeasuredPath& path,
                                               const PathGlyphSettings& settings,
                                               std::span<const PathGlyph> overrides,
                                               std::size_t first);

}  // namespace qm_engine::vector

namespace qm_engine::text {

struct TextPathGeometry {
  std::vector<qm_core::model::path_geom::Point> points;  // box pixels about the box centre
  float offset = 0;    // where the text starts along the path, 0..1
  float align = 0.5f;  // 0 start, 0.5 centre, 1 end
  float baseline = 0;  // off the path: 0.3 × size above, −0.4 × size below
  float gap = 0;       // between lines laid one after another
  bool closed = false;
  bool upright = false;
  bool operator==(const TextPathGeometry&) const = default;
};

// None when a drawn or SVG path has nothing usable.
std::optional<TextPathGeometry> text_path_geometry(const qm_core::model::clip::TextPath& path,
                                                   float width, float height, float size,
                                                   std::optional<float> animated_offset);

// Where the pieces of one text's raster go along its path.
struct TextPathLayout {
  qm_core::model::path_geom::MeasuredPath path;  // scaled with the layer
  std::vector<std::array<float, 2>> line_starts;  // (line y, start distance), by y
  std::vector<vector::LineShift> line_shifts;     // the same, scaled
  float start = 0;                                // distance of the text's start
  float baseline = 0;                             // scaled
  float margin = 0;
  float scale = 1;
  bool upright = false;
};

// `pieces` are raster rectangles (x, y, w, h), `margin` the raster's side margin, `scale` the
// layer's. None when the path can't be measured.
std::optional<TextPathLayout> text_path_layout(const TextPathGeometry& geometry,
                                               const std::vector<std::array<float, 4>>& pieces,
                                               float margin, float scale);

struct PiecePlace {
  float x = 0, y = 0;  // the piece's centre from the layer's centre, px
  float angle = 0;     // radians: the path's heading there (0 when upright)
};
// `shift` moves the piece along its line (a neighbour growing beside it).
PiecePlace place_piece(const TextPathLayout& layout, const std::array<float, 4>& piece,
                       float shift = 0);

}  // namespace qm_engine::text
