/*
 * Checks two helpers on outlines: one flattens groups of optional outlines into a list of those
 * with an area to fill, the other maps paths from a rectangle into a box centred on the origin.
 */
#include "qm/engine/vector/outline_lists.hpp"

#include <gtest/gtest.h>

namespace qm_engine::vector {
namespace {

TEST(OutlineLists, OnlyOutlinesOfMoreThanTwoPointsAreKept) {
  const Outline line{{0, 0}, {1, 1}};
  const Outline triangle{{0, 0}, {1, 0}, {0, 1}};
  const Outline square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // A missing outline, an empty one, a single point and a two-point line are all dropped; the rest
  // keep their order across groups.
  const std::vector<OutlineGroup> groups{
      {line, triangle}, {std::nullopt, Outline{}}, {Outline{{2, 2}}, square}};
  EXPECT_EQ(keep_real_outlines(groups), (std::vector<Outline>{triangle, square}));
  EXPECT_TRUE(keep_real_outlines({}).empty());
}

TEST(OutlineLists, PathsMapFromTheirRectangleIntoACentredBox) {
  const std::array<float, 4> rect{10, 20, 100, 50};
  BezPath corners = BezPath::from_polygon({{10, 20}, {110, 20}, {110, 70}, {10, 70}}, true);
  // Controls are mapped like vertices: (60 - 10) / 100 * 200 - 100 = 0 and (45 - 20) / 50 * 80 -
  // 40 = 0.
  corners.out_controls[0] = {60, 45};  // the middle of the rectangle
  const auto mapped = map_paths_into_box({corners}, rect, 200, 80);
  ASSERT_EQ(mapped.size(), 1u);
  EXPECT_EQ(mapped[0].vertices,
            (std::vector<Vec2>{{-100, -40}, {100, -40}, {100, 40}, {-100, 40}}));
  EXPECT_EQ(mapped[0].out_controls[0], (Vec2{0, 0}));
  EXPECT_EQ(mapped[0].in_controls[1], (Vec2{100, -40}));
  EXPECT_TRUE(mapped[0].closed);

  // A flat rectangle divides by 0.001: its points spread far out instead of failing.
  EXPECT_EQ(map_point_into_box({1, 0}, {0, 0, 0, 1}, 10, 10), (Vec2{1 / 0.001f * 10 - 5, -5}));
}

}  // namespace
}  // namespace qm_engine::vector
