// The built-in brush tips and paper grains: the published reference bytes, the ranges and the
// shapes each tip promises, the soft disc the stamped tips are made of, and grains that tile.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "qm/engine/effects/brush_tips.hpp"

namespace qm_engine::effects::brush_tips {
namespace {

std::uint8_t tip_byte(const std::vector<std::uint8_t>& bytes, int tip, int row, int column) {
  return bytes[std::size_t(tip) * kTipSize * kTipSize + std::size_t(row) * kTipSize + column];
}

TEST(BrushTips, MatchTheReferenceBytesAndStayInRange) {
  const auto bytes = tip_bytes();
  ASSERT_EQ(bytes.size(), std::size_t(kTipCount) * kTipSize * kTipSize);
  // (row 128, column 128), (64, 64), (200, 100), each to within 1.
  const struct {
    const char* name;
    int at[3];
  } table[kTipCount] = {
      {"round", {255, 36, 59}},     {"hard", {255, 255, 255}},  {"pencil", {90, 188, 244}},
      {"marker", {225, 0, 0}},      {"chalk", {255, 27, 255}},  {"charcoal", {77, 30, 97}},
      {"bristle", {235, 248, 241}}, {"ink", {255, 255, 255}},   {"watercolor", {171, 58, 107}},
      {"spray", {255, 0, 229}},     {"splatter", {0, 0, 255}},  {"ember", {208, 44, 72}},
      {"glint", {255, 1, 3}},       {"heart", {255, 255, 255}},
  };
  const int places[3][2] = {{128, 128}, {64, 64}, {200, 100}};
  for (int k = 0; k < kTipCount; ++k) {
    for (int p = 0; p < 3; ++p)
      EXPECT_NEAR(tip_byte(bytes, k, places[p][0], places[p][1]), table[k].at[p], 1)
          << table[k].name << " at row " << places[p][0] << ", column " << places[p][1];
    const auto field = tip_field(k);
    EXPECT_TRUE(std::ranges::all_of(field, [](float v) { return v >= 0 && v <= 1; }))
        << table[k].name;
    for (int corner : {0, 255, 255 * 256, 256 * 256 - 1})
      EXPECT_EQ(field[std::size_t(corner)], 0.0f) << table[k].name << " corner " << corner;
  }
  // The same bytes on every build: nothing depends on a clock, thread or random source.
  EXPECT_EQ(tip_bytes(), bytes);
}

TEST(BrushTips, ShapesSitWhereTheirFormulasPutThem) {
  const auto hard = tip_field(1);
  EXPECT_EQ(hard[128 * 256 + 128], 1.0f);
  // From r = 1 on hard is 0 (row and column 20: r = 1.19); just inside, at the middle row's
  // first pixel (r = 0.996), it is only just above.
  EXPECT_EQ(hard[20 * 256 + 20], 0.0f);
  EXPECT_GT(hard[128 * 256 + 0], 0.0f);
  EXPECT_LT(hard[128 * 256 + 0], 0.05f);

  // The heart is upright: more of it above the middle row, and its point below: the lowest
  // covered row lies near the middle column.
  const auto heart = tip_field(13);
  double upper = 0, lower = 0;
  int lowest = 0, lowest_column = 0;
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) {
      const float v = heart[std::size_t(i * 256 + j)];
      (i < 128 ? upper : lower) += v;
      if (v > 0.5f && i >= lowest) {
        lowest = i;
        lowest_column = j;
      }
    }
  EXPECT_GT(upper, lower);
  EXPECT_GT(lowest, 200);
  EXPECT_NEAR(lowest_column, 128, 4);

  // Bristle fades at the pixel corners, so it is not symmetric about its middle.
  const auto bristle = tip_field(6);
  bool mirrored = true;
  for (int i = 0; i < 256 && mirrored; ++i)
    for (int j = 0; j < 256; ++j)
      if (bristle[std::size_t(i * 256 + j)] != bristle[std::size_t(i * 256 + 255 - j)]) {
        mirrored = false;
        break;
      }
  EXPECT_FALSE(mirrored);
}

TEST(BrushTips, SoftDiscsCompositeOverWhatIsThere) {
  std::vector<float> field(256 * 256, 0.0f);
  // Entirely outside: nothing changes.
  stamp_disc(field, 3, 3, 0.1f, 1);
  stamp_disc(field, -2.5f, 0, 0.2f, 1);
  EXPECT_TRUE(std::ranges::all_of(field, [](float v) { return v == 0; }));
  // Two discs of 0.9 over one pixel near both centres: 1 - 0.1 * 0.1.
  stamp_disc(field, 0, 0, 0.5f, 0.9f);
  stamp_disc(field, 0.01f, 0, 0.5f, 0.9f);
  EXPECT_NEAR(field[128 * 256 + 128], 0.99f, 1e-5f);
  // A disc over 1 leaves 1; outside its square nothing was touched.
  std::vector<float> ones(256 * 256, 1.0f);
  stamp_disc(ones, 0, 0, 0.3f, 0.7f);
  EXPECT_TRUE(std::ranges::all_of(ones, [](float v) { return v == 1; }));
  EXPECT_EQ(field[10 * 256 + 10], 0.0f);
  // The soft edge: full inside 0.6 of the radius, half at 0.8, none past 1 (radius 64 px).
  std::vector<float> one(256 * 256, 0.0f);
  stamp_disc(one, 0, 0, 0.5f, 1);
  EXPECT_EQ(one[128 * 256 + 128 + 30], 1.0f);
  EXPECT_NEAR(one[128 * 256 + 128 + 51], 0.5f, 0.05f);
  EXPECT_EQ(one[128 * 256 + 128 + 65], 0.0f);
}

TEST(BrushGrains, MatchTheReferenceBytesAndTileWithoutASeam) {
  const auto bytes = grain_bytes();
  ASSERT_EQ(bytes.size(), std::size_t(kGrainCount) * kGrainSize * kGrainSize);
  auto at = [&](int g, int row, int column) {
    return int(
        bytes[std::size_t(g) * kGrainSize * kGrainSize + std::size_t(row) * kGrainSize + column]);
  };
  const struct {
    const char* name;
    int v[4];
  } table[] = {
      {"paper", {74, 113, 148, 91}}, {"canvas", {157, 133, 98, 96}}, {"noise", {79, 75, 145, 94}}};
  const int places[4][2] = {{0, 0}, {100, 200}, {256, 256}, {511, 511}};
  for (int g = 0; g < kGrainCount; ++g) {
    for (int p = 0; p < 4; ++p)
      EXPECT_NEAR(at(g, places[p][0], places[p][1]), table[g].v[p], 1)
          << table[g].name << " place " << p;
    // Across the tile's edge (column 511 to column 0, row 511 to row 0) neighbours differ no
    // more than inside it: the lattice wraps. The paper's fibres wrap at 128 cells of which
    // only 32 span the tile's height, so paper is left out.
    if (g == 0) continue;
    double edge = 0, inside = 0;
    for (int row = 0; row < kGrainSize; ++row) {
      edge += std::abs(at(g, row, 511) - at(g, row, 0)) + std::abs(at(g, 511, row) - at(g, 0, row));
      inside +=
          std::abs(at(g, row, 255) - at(g, row, 256)) + std::abs(at(g, 255, row) - at(g, 256, row));
    }
    EXPECT_LT(edge, 2.5 * inside + 2 * kGrainSize) << table[g].name;
  }
}

}  // namespace
}  // namespace qm_engine::effects::brush_tips
