// Picture halving and the pivoted four-unknown solve.

#include <gtest/gtest.h>

#include <cmath>

#include "qm/engine/gpu/grey_math.hpp"

namespace qm_engine::gpu {
namespace {

TEST(GreyMath, HalvingAveragesBlocksAndDropsOddEdges) {
  // 5 x 3: the last column and the last row are ignored.
  const std::vector<float> v = {1, 2, 3, 4, 100,  //
                                5, 6, 7, 8, 100,  //
                                9, 9, 9, 9, 100};
  EXPECT_EQ(halve_grey_picture(v, 5, 3), (std::vector<float>{3.5f, 5.5f}));
  // Rows top to bottom, values left to right.
  std::vector<float> ramp(8 * 4);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i % 8) + 10.0f * float(i / 8);
  EXPECT_EQ(halve_grey_picture(ramp, 8, 4),
            (std::vector<float>{5.5f, 7.5f, 9.5f, 11.5f, 25.5f, 27.5f, 29.5f, 31.5f}));
  const std::vector<float> flat(7 * 9, 0.3f);
  const auto half = halve_grey_picture(flat, 7, 9);
  ASSERT_EQ(half.size(), 3u * 4u);
  for (float x : half) EXPECT_FLOAT_EQ(x, 0.3f);
  EXPECT_TRUE(halve_grey_picture(flat, 1, 9).empty());
  EXPECT_TRUE(halve_grey_picture(flat, 7, 1).empty());
}

TEST(GreyMathDeathTest, ShortPictureStops) {
  const std::vector<float> v(5, 0.0f);
  EXPECT_DEATH(halve_grey_picture(v, 3, 2), "fewer values");
}

TEST(GreyMath, PivotedSolveReadsEachUnknownsPivotRow) {
  std::array<std::array<double, 5>, 4> m{};
  for (int r = 0; r < 4; ++r) {
    m[r][r] = r + 2.0;
    m[r][4] = 10.0 * (r + 1);
  }
  const float third = float(20.0 / 3.0);
  EXPECT_EQ(solve_pivoted_4({0, 1, 2, 3}, m), (std::array<float, 4>{5.0f, third, 7.5f, 8.0f}));
  // Unknown k comes from row pivots[k].
  EXPECT_EQ(solve_pivoted_4({2, 0, 3, 1}, m), (std::array<float, 4>{7.5f, 5.0f, 8.0f, third}));
  // Computed in 64 bits, narrowed once.
  m[0][0] = 3.0;
  m[0][4] = 1.0;
  EXPECT_EQ(solve_pivoted_4({0, 1, 2, 3}, m)[0], float(1.0 / 3.0));
  // A zero pivot comes back as it falls out.
  m[1][1] = 0.0;
  const auto x = solve_pivoted_4({0, 1, 2, 3}, m);
  EXPECT_TRUE(std::isinf(x[1]));
  m[1][4] = 0.0;
  EXPECT_TRUE(std::isnan(solve_pivoted_4({0, 1, 2, 3}, m)[1]));
}

TEST(GreyMathDeathTest, PivotPastTheMatrixStops) {
  const std::array<std::array<double, 5>, 4> m{};
  EXPECT_DEATH(solve_pivoted_4({0, 1, 4, 3}, m), "pivot index");
}

}  // namespace
}  // namespace qm_engine::gpu
