/*
 * Checks that the search for a free shapes lane hands out indices from the highest down, passes
 * over taken ones and ends empty, with each call moving the search object on, so the expectations
 * depend on their order.
 */
#include <optional>

#include <gtest/gtest.h>

#include "qm/core/model/project/free_lanes.hpp"

namespace model_free_lanes_test {

namespace tl = qm_core::model::timeline;
using qm_core::model::clip::TrackKind;

std::optional<std::uint16_t> next(tl::FreeShapesLaneSearch& s) {
  const auto lane = tl::next_free_shapes_lane(s);
  if (!lane) return std::nullopt;
  EXPECT_EQ(lane->track, TrackKind::Shapes);
  return lane->lane_index;
}

TEST(FreeLanes, ShapesLanesComeFromTheTopDownSkippingTakenOnes) {
  tl::TakenLanes none;
  tl::FreeShapesLaneSearch all{0, 65535, false, &none};
  EXPECT_EQ(next(all), 65535);
  EXPECT_EQ(next(all), 65534);
  EXPECT_EQ(next(all), 65533);

  const tl::TakenLanes top{
      {TrackKind::Shapes, 65535}, {TrackKind::Shapes, 65534}, {TrackKind::Titles, 65533}};
  tl::FreeShapesLaneSearch skipping{0, 65535, false, &top};
  EXPECT_EQ(next(skipping), 65533);  // a titles lane of that index doesn't block it

  tl::FreeShapesLaneSearch one{5, 5, false, &none};
  EXPECT_EQ(next(one), 5);
  EXPECT_EQ(next(one), std::nullopt);
  const tl::TakenLanes five{{TrackKind::Shapes, 5}};
  tl::FreeShapesLaneSearch blocked{5, 5, false, &five};
  EXPECT_EQ(next(blocked), std::nullopt);

  // Index 0 is a usable lane, and the search has to stop after it: a 16-bit unsigned index stepped
  // below 0 would wrap to 65535.
  tl::FreeShapesLaneSearch bottom{0, 1, false, &none};
  EXPECT_EQ(next(bottom), 1);
  EXPECT_EQ(next(bottom), 0);
  EXPECT_EQ(next(bottom), std::nullopt);
}

}  // namespace model_free_lanes_test
