// The rows of an animated text: each row's box, and what a glyph takes from its row.
#include "compositor/text_rows.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

namespace tp = qm_engine::compositor::text_pass;

TEST(TextRows, ARowsBoxIsTheUnionOfItsGlyphs) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<tp::GlyphQuad> quads{
      {0, 0, 10, 20}, {12, 2, 8, 20}, {nan, 1, 5, 5}, {30, 0, 5, 5}};
  const std::vector<std::int64_t> units{0, 0, 0};  // the fourth glyph is its own unit, 3
  const std::vector<tp::RowRange> rows{{0, 1}, {5, 6}, {2, 4}, {0, 9}};
  const auto boxes = tp::row_boxes(quads, units, rows, 0, 4);
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], (tp::RowBox{true, 0, 0, 20, 22}));  // a NaN edge moves nothing
  EXPECT_FALSE(boxes[1].present);                        // no glyph maps to it
  EXPECT_EQ(boxes[2], (tp::RowBox{true, 30, 0, 35, 5}));
  EXPECT_FALSE(boxes[3].present);  // its units are all in earlier rows
  const auto later = tp::row_boxes(quads, units, rows, 2, 1);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0], boxes[2]);
}

TEST(TextRows, AGlyphTakesItsRowsLookAndBlursTowardsItsEdge) {
  const std::vector<tp::RowRange> rows{{0, 1}, {1, 2}, {2, 3}};
  const std::vector<tp::RowBox> boxes{
      {true, 0, 0, 20, 22}, {false, 0, 0, 0, 0}, {true, 5, 0, 5, 10}};
  const std::vector<tp::RowOffset> offsets{{3, 4}, {0, 0}, {0, 0}};
  const tp::LayerRowDefaults layer{.offset = {1, 2},
                                   .pivot_x = 50,
                                   .pivot_y = 60,
                                   .left_blur = 7,
                                   .right_blur = 8,
                                   .rotation = 0.5f,
                                   .opacity = 0.9f};
  const tp::GlyphRowValues defaults{1, 2, 50, 60, 7, 8, 0.5f, 0.9f};
  struct Case {
    const char* name;
    tp::GlyphQuad quad;
    std::int64_t unit;
    tp::BlurEdge edge;
    float left, right;
  };
  // The row box is 20 wide; a glyph over its left half has edges at 0 and 0.5.
  const Case cases[] = {
      {"left", {0, 0, 10, 20}, 0, tp::BlurEdge::left, 10, 5},
      {"right", {0, 0, 10, 20}, 0, tp::BlurEdge::right, 0, 5},
      {"all", {0, 0, 10, 20}, 0, tp::BlurEdge::all, 10, 10},
      {"past the box is clamped", {-10, 0, 40, 20}, 0, tp::BlurEdge::right, 0, 10},
      {"a box under 1 wide counts as 1", {5, 0, 0.5f, 1}, 2, tp::BlurEdge::right, 0, 5},
  };
  for (const Case& c : cases) {
    const std::vector<tp::RowLook> looks{{0.25f, 10, 0.4f, c.edge}, {}, {0.1f, 10, 1, c.edge}};
    const std::vector<std::int64_t> units{9, c.unit};
    const auto values =
        tp::row_glyph_values({&c.quad, 1}, 1, units, rows, boxes, looks, offsets, layer);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_FLOAT_EQ(values[0].left_blur, c.left) << c.name;
    EXPECT_FLOAT_EQ(values[0].right_blur, c.right) << c.name;
    if (c.unit == 0) {
      // The row's offset on the layer's, and the box's centre so moved as the pivot.
      EXPECT_EQ(values[0], (tp::GlyphRowValues{4, 6, 14, 17, c.left, c.right, 0.25f, 0.4f}))
          << c.name;
    }
  }

  // In no row, in a row without a box, or in a row the lists don't reach: the layer's values.
  const std::vector<tp::GlyphQuad> quads{{0, 0, 10, 20}, {0, 0, 10, 20}, {0, 0, 10, 20}};
  const std::vector<std::int64_t> units{7, 1, 2};
  const std::vector<tp::RowLook> two_looks{{}, {}};
  const auto values = tp::row_glyph_values(quads, 0, units, rows, boxes, two_looks, offsets, layer);
  ASSERT_EQ(values.size(), 3u);
  for (const auto& v : values) EXPECT_EQ(v, defaults);
}

}  // namespace

TEST(TextRows, EdgeShiftsLineAPieceUpWithTheBlocksEdgesByItsAnchor) {
  const tp::RowBox block{true, 10, 0, 50, 20};  // left 10, right 50
  const tp::RowBox box{true, 20, 5, 30, 9};     // left 20, right 30
  struct Case {
    const char* name;
    tp::EdgePiece piece;
    tp::EdgeShift shift;
  };
  const Case cases[] = {
      {"left edges together", {box, {1, 0, 0}}, {-10, 0}},
      {"right edges together", {box, {2, 0, 0}}, {20, 0}},
      {"just left of the block", {box, {3, 0, 0}}, {-20, 0}},
      {"just right of the block", {box, {4, 0, 0}}, {30, 0}},
      {"kind 0 stays", {box, {0, 0, 0}}, {0, 0}},
      {"kind 5 stays", {box, {5, 0, 0}}, {0, 0}},
      {"the offset adds to the move, the value passes", {box, {1, 2.5f, 7}}, {-7.5f, 7}},
      {"an unknown kind still takes offset and value", {box, {200, 3, -1}}, {3, -1}},
      {"a piece wider than the block", {{true, 0, 0, 70, 1}, {2, 0, 0}}, {-20, 0}},
      {"no box gives nothing", {{false, 20, 5, 30, 9}, {1, 4, 9}}, {0, 0}},
  };
  std::vector<tp::EdgePiece> pieces;
  for (const Case& c : cases) pieces.push_back(c.piece);
  const std::vector<tp::EdgeShift> shifts = tp::edge_shifts(block, pieces);
  ASSERT_EQ(shifts.size(), pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(shifts[i], cases[i].shift) << cases[i].name;
    // Each piece is lined up on its own: alone it gets the same shift.
    EXPECT_EQ(tp::edge_shifts(block, std::span(&pieces[i], 1)), std::vector{cases[i].shift})
        << cases[i].name;
  }
  EXPECT_TRUE(tp::edge_shifts(block, {}).empty());
}
