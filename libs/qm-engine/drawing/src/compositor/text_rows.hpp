// The rows of an animated text: the box each row takes, what each glyph takes from its row
// (its move, the pivot it turns about, its edge blurs, turn and opacity), and how far a piece
// moves to line up with an edge of the text's block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm_engine::compositor::text_pass {

struct GlyphQuad {
  float x = 0, y = 0;  // top-left corner
  float width = 0, height = 0;
};

struct RowBox {
  bool present = false;  // the row has a glyph; else the edges mean nothing
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const RowBox&) const = default;
};

// The units [start, end) of one row.
struct RowRange {
  std::int64_t start = 0, end = 0;
};

enum class BlurEdge : std::uint8_t { all, left, right };

struct RowLook {
  float rotation = 0;
  float blur = 0;  // at the row's most blurred end
  float opacity = 1;
  BlurEdge blur_edge = BlurEdge::all;
};

struct RowOffset {
  float dx = 0, dy = 0;
};

struct GlyphRowValues {
  float dx = 0, dy = 0;
  float pivot_x = 0, pivot_y = 0;
  float left_blur = 0, right_blur = 0;
  float rotation = 0;
  float opacity = 1;
  bool operator==(const GlyphRowValues&) const = default;
};

// What a glyph in no row takes; `offset` is also the base every row's offset is added to.
struct LayerRowDefaults {
  RowOffset offset;
  float pivot_x = 0, pivot_y = 0;
  float left_blur = 0, right_blur = 0;
  float rotation = 0;
  float opacity = 1;
};

// The unit of glyph `k` is `units[k]` where the map has one, else k itself; its row is the
// first range holding that unit, or none.
std::optional<std::size_t> row_of_glyph(std::size_t k, std::span<const std::int64_t> units,
                                        std::span<const RowRange> rows);

// The box of each row of [first_row, first_row + row_count): the union of its glyphs' quads in
// glyph order, a NaN edge of a later glyph left out.
std::vector<RowBox> row_boxes(std::span<const GlyphQuad> quads, std::span<const std::int64_t> units,
                              std::span<const RowRange> rows, std::size_t first_row,
                              std::size_t row_count);

// One value set per quad of `quads` (glyphs first, first + 1, …). A glyph whose row has a box
// takes the row's look and offset (on top of the layer's), turns about the row box's centre so
// moved, and blurs across the box towards its blur edge, sampled at its own left and right
// edges. A glyph in no row, or in a row without a box, look or offset, takes the defaults.
std::vector<GlyphRowValues> row_glyph_values(
    std::span<const GlyphQuad> quads, std::size_t first, std::span<const std::int64_t> units,
    std::span<const RowRange> rows, std::span<const RowBox> boxes, std::span<const RowLook> looks,
    std::span<const RowOffset> offsets, const LayerRowDefaults& defaults);

// How a piece lines up with the block: `kind` 1 puts their left edges together, 2 their right
// edges, 3 the piece just left of the block, 4 just right of it; any other kind leaves it where
// it is. `offset` is added to that move and `value` passed through with it.
struct EdgeAnchor {
  std::uint8_t kind = 0;
  float offset = 0;
  float value = 0;
};

// A piece to line up: its box (only the left and right edges are read; none without the
// present flag) and its anchor.
struct EdgePiece {
  RowBox box;
  EdgeAnchor anchor;
};

struct EdgeShift {
  float dx = 0;
  float value = 0;
  bool operator==(const EdgeShift&) const = default;
};

// One shift per piece against the left and right edges of `block`: the anchor's move plus its
// offset, with its value; a piece without a box gets (0, 0).
std::vector<EdgeShift> edge_shifts(const RowBox& block, std::span<const EdgePiece> pieces);

}  // namespace qm_engine::compositor::text_pass
