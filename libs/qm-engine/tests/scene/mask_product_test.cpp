// A layer's own mask picture over its box multiplied by its group's picture over the frame:
// each texel of the product reads the group's picture where that texel lands on the output,
// worked out by hand on pictures small enough to follow.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "scene/mask_product.hpp"

namespace qm_engine::scene {
namespace {

using draw_list::RampMask;

RampMask picture(std::vector<std::uint8_t> bytes, std::uint32_t w, std::uint32_t h,
                 std::uint64_t id) {
  return {std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), id, w, h};
}

// A 4 x 4 output with a group picture of one texel per output pixel, each texel its own value.
RampMask group_picture(std::uint64_t id = 7) {
  std::vector<std::uint8_t> b(16);
  for (int i = 0; i < 16; ++i) b[std::size_t(i)] = std::uint8_t(i * 17);  // 0, 17, ..., 255
  return picture(std::move(b), 4, 4, id);
}
std::uint8_t group_at(int x, int y) { return std::uint8_t((y * 4 + x) * 17); }

TEST(MaskProduct, EachTexelTakesTheGroupsCoverageWhereItLands) {
  // A 2 x 2 own picture over pixels [1, 3] x [1, 3]: texel (i, j) has its centre at
  // (1.5 + i, 1.5 + j), the centre of group texel (1 + i, 1 + j). Turned a quarter turn,
  // the offset (i - 0.5, j - 0.5) from the box centre becomes (0.5 - j, i - 0.5): group
  // texel (2 - j, 1 + i). A box on the frame's far corner reaches past it: outside is 0.
  const auto own = picture({255, 128, 255, 255}, 2, 2, 1);
  struct Row {
    const char* name;
    draw_list::Vec4 box;
    float turn;
    std::array<int, 4> want;  // texels (0,0), (1,0), (0,1), (1,1)
  };
  auto scaled = [](int own_value, int group) {
    return int(std::lround(own_value * group / 255.0));
  };
  const std::vector<Row> rows = {
      {"upright",
       {2, 2, 1, 1},
       0,
       {group_at(1, 1), scaled(128, group_at(2, 1)), group_at(1, 2), group_at(2, 2)}},
      {"a quarter turn",
       {2, 2, 1, 1},
       std::numbers::pi_v<float> / 2,
       {group_at(2, 1), scaled(128, group_at(2, 2)), group_at(1, 1), group_at(1, 2)}},
      {"past the frame's corner", {4, 4, 1, 1}, 0, {group_at(3, 3), 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto out = multiply_masks(own, r.box, r.turn, group_picture(), 4, 4);
    ASSERT_TRUE(out.bytes);
    EXPECT_EQ(out.width, 2u);
    EXPECT_EQ(out.height, 2u);
    for (int t = 0; t < 4; ++t)
      EXPECT_NEAR(int((*out.bytes)[std::size_t(t)]), r.want[std::size_t(t)], 1) << t;
  }
}

TEST(MaskProduct, ItsIdFollowsEverythingItIsMadeOf) {
  const auto own = picture({255, 255, 255, 255}, 2, 2, 1);
  const draw_list::Vec4 box{2, 2, 1, 1};
  const auto first = multiply_masks(own, box, 0, group_picture(), 4, 4);
  const auto again = multiply_masks(own, box, 0, group_picture(), 4, 4);
  EXPECT_EQ(first.id, again.id);
  EXPECT_EQ(first.bytes, again.bytes) << "kept, not made again";
  EXPECT_NE(first.id, own.id);
  EXPECT_NE(multiply_masks(own, {2, 2, 1.5f, 1}, 0, group_picture(), 4, 4).id, first.id);
  EXPECT_NE(multiply_masks(own, box, 0.1f, group_picture(), 4, 4).id, first.id);
  EXPECT_NE(multiply_masks(own, box, 0, group_picture(8), 4, 4).id, first.id);
  EXPECT_NE(multiply_masks(own, box, 0, group_picture(), 8, 4).id, first.id);
  // A picture short of its bytes leaves the group's part out.
  const auto short_group = picture({255}, 4, 4, 9);
  EXPECT_EQ(multiply_masks(own, box, 0, short_group, 4, 4), own);
}

}  // namespace
}  // namespace qm_engine::scene
