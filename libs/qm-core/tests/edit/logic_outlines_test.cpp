/*
 * Checks that shapes are flattened into one list of outlines in shape order, and that the point
 * list follows the same order.
 */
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
  // The points are pointers into outlines, so that vector must outlive them and stay unchanged.
  EXPECT_EQ(points[0], &outlines[0][0]);
  EXPECT_EQ(*points[2], (logic::OutlinePoint{2, 2}));
  EXPECT_EQ(*points[5], (logic::OutlinePoint{7, 7}));
  EXPECT_TRUE(logic::outlines_of_shapes({}).empty());
}

}  // namespace logic_outlines_test
