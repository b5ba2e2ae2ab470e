#include <gtest/gtest.h>

#include <vector>

#include "qm/core/logic/outlines.hpp"

namespace logic_outlines_test {

namespace logic = qm_core::logic;
namespace pg = qm_core::model::path_geom;
using logic::Outline;

TEST(LogicOutlines, ShapesGiveTheirOutlinesInOrderAndPointsFollowThem) {
  const Outline a{{0, 0}, {1, 0}}, b{{2, 2}}, c{{5, 5}, {6, 6}, {7, 7}};
  const std::vector<logic::ShapeOutlines> shapes{{1, {a, b}}, {2, {}}, {3, {c}}};
  const auto outlines = logic::outlines_of_shapes(shapes);
  EXPECT_EQ(outlines, (std::vector<Outline>{a, b, c}));
  const auto points = logic::points_of_outlines(outlines);
  ASSERT_EQ(points.size(), 6u);
  EXPECT_EQ(points[0], &outlines[0][0]);
  EXPECT_EQ(*points[2], (logic::OutlinePoint{2, 2}));
  EXPECT_EQ(*points[5], (logic::OutlinePoint{7, 7}));
  EXPECT_TRUE(logic::outlines_of_shapes({}).empty());
}

// A square of side 1 drawn from (0,0) clockwise: every quarter of its length is one side.
const pg::FlatPath square{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true};
const pg::FlatPath line{{{0, 0}, {10, 0}}, false};

TEST(LogicOutlines, PathTrimCutsOpenPathsAndGoesRoundClosedOnes) {
  const struct {
    const char* what;
    const pg::FlatPath& path;
    double start, end;
    std::vector<pg::Point> want;  // empty: no piece
  } cases[] = {
      {"open, inside", line, 0.3, 0.7, {{3, 0}, {7, 0}}},
      {"open, cut at its ends", line, -0.5, 0.2, {{0, 0}, {2, 0}}},
      {"open, window past its end", line, 1.2, 1.5, {}},
      {"empty window", line, 0.4, 0.4, {}},
      {"closed, one side", square, 0.25, 0.5, {{1, 0}, {1, 1}}},
      {"closed, across the seam", square, 0.875, 1.125, {{0, 0.5}, {0, 0}, {0.5, 0}}},
      {"closed, shifted past 1", square, 1.25, 1.5, {{1, 0}, {1, 1}}},
      {"closed, whole", square, 0.1, 1.2, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}},
  };
  for (const auto& c : cases) {
    const auto pieces = logic::path_trim(c.path, c.start, c.end);
    if (c.want.empty()) {
      EXPECT_TRUE(pieces.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(pieces.size(), 1u) << c.what;
    ASSERT_EQ(pieces[0].points.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_NEAR(pieces[0].points[i].x, c.want[i].x, 1e-5) << c.what << " " << i;
      EXPECT_NEAR(pieces[0].points[i].y, c.want[i].y, 1e-5) << c.what << " " << i;
    }
  }
  EXPECT_TRUE(logic::path_trim(pg::FlatPath{{{1, 1}}, false}, 0, 1).empty());
}

TEST(LogicOutlines, DrawOnWindowIsShiftedByItsOffsetForEveryPath) {
  const pg::FlatPath paths[] = {line, square};
  const auto pieces = logic::trimmed_path_pieces(paths, 0.2, 0.6, 0.1);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], logic::path_trim(line, 0.3, 0.7)[0]);
  EXPECT_EQ(pieces[1], logic::path_trim(square, 0.3, 0.7)[0]);
  EXPECT_TRUE(logic::trimmed_path_pieces({}, 0, 1, 0).empty());
}

}  // namespace logic_outlines_test
