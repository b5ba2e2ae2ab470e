// Where glyphs stand within their units, and glyphs placed one by one along a path.
#include "text/unit_order.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "qm/engine/text/text_path.hpp"

namespace {

namespace txt = qm_engine::text;
namespace vec = qm_engine::vector;
namespace pg = qm_core::model::path_geom;

TEST(GlyphSteps, UnitBoxesBecomeRectanglesHeldInsideTheWidth) {
  const float big = std::numeric_limits<float>::max(),
              nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<txt::UnitBox> boxes{
      {0, big, big, -big, -big},  // never grown
      {1, -5, 2, 300, 12},        // held at 0 on the left and at the limit on the right
      {2, nan, 0, 10, 10},        // NaN
      {7, 50, 20, 40, 10},        // grown, but backwards: dropped
      {3, 250, 10, 260, 5},       // wholly past the limit: no width; a negative height stays
  };
  const std::vector<std::uint64_t> map{10, 11, 12};
  std::vector<std::array<float, 4>> rects{{9, 9, 9, 9}};  // appended to
  std::vector<std::uint64_t> units{99};
  txt::unit_rects(boxes, 200, map, true, rects, units);
  EXPECT_EQ(rects,
            (std::vector<std::array<float, 4>>{{9, 9, 9, 9}, {0, 2, 200, 10}, {250, 10, 0, -5}}));
  EXPECT_EQ(units, (std::vector<std::uint64_t>{99, 11, 3}));  // 3 is past the map: itself

  rects.clear();
  units.clear();
  txt::unit_rects(boxes, nan, map, false, rects, units);
  EXPECT_EQ(rects, (std::vector<std::array<float, 4>>{{0, 2, 300, 10}, {250, 10, 10, -5}}));
  EXPECT_EQ(units, (std::vector<std::uint64_t>{1, 3}));
}

TEST(GlyphSteps, OrderInUnitCountsTheGlyphsOfTheSameKeyToTheLeft) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> xs{5, 5, 1, 9, nan, 3};
  const std::vector<std::uint64_t> keys{0, 0, 0, 1, 0, 1};
  struct Case {
    const char* name;
    std::size_t first, count, keys;
    std::vector<std::uint64_t> want;
  };
  const Case cases[] = {
      // Two glyphs of one unit at one x: the earlier in the list comes first. A NaN position
      // is before nothing and has nothing before it.
      {"whole", 0, 6, 6, {1, 2, 0, 1, 0, 0}},
      {"a range", 2, 3, 6, {0, 1, 0}},
      {"the shorter list bounds the glyphs", 0, 4, 2, {0, 1, 0, 0}},
      {"nothing asked", 3, 0, 6, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(txt::order_in_unit(xs, std::span(keys).first(c.keys), c.first, c.count), c.want)
        << c.name;
}

TEST(GlyphSteps, GlyphsAlongAPathSitAtTheirMiddlesArcLength) {
  // An L: 100 px to the right, then 100 px down.
  const std::vector<pg::Point> corner{{0, 0}, {100, 0}, {100, 100}};
  const auto path = pg::measure(corner, false);
  ASSERT_TRUE(path);
  const std::vector<vec::PathGlyph> glyphs{{10, 0, 4}, {80, 40, 10}, {0, 0.8f, 0}};
  // The first line within 0.5 of a glyph's y gives its shift; 0.5 away is too far.
  const std::vector<vec::LineShift> shifts{{0.3f, 5}, {0.2f, 99}};
  const vec::PathGlyphSettings settings{
      .start = 20, .anchor_shift = 3, .side = 2, .upright = false};
  const auto placed = vec::place_path_glyphs(glyphs, shifts, *path, settings, {}, 0);
  ASSERT_EQ(placed.size(), 3u);
  struct Want {
    float x, y, rotation;
  };
  const float quarter = std::numbers::pi_v<float> / 2;
  // s = 2 + (5 + 10) − 3 + 20 = 34 on the first leg, the baseline 2 px above it; s = 5 + 80 −
  // 3 + 20 = 102 on the second leg, 2 px to its right; s = 0 + 0 − 3 + 20 = 17.
  const Want want[] = {{34, -2, 0}, {102, 2, quarter}, {17, -2, 0}};
  for (std::size_t j = 0; j < 3; ++j) {
    EXPECT_NEAR(placed[j].x, want[j].x, 0.01) << j;
    EXPECT_NEAR(placed[j].y, want[j].y, 0.01) << j;
    EXPECT_NEAR(placed[j].rotation, want[j].rotation, 1e-5) << j;
    EXPECT_EQ(placed[j].glyph, glyphs[j]) << j;
  }

  // Upright letters don't turn; an override list replaces the glyphs it reaches from `first`.
  const std::vector<vec::PathGlyph> overrides{{1, 1, 1}, {2, 2, 2}};
  auto upright = settings;
  upright.upright = true;
  const auto standing = vec::place_path_glyphs(glyphs, shifts, *path, upright, overrides, 1);
  ASSERT_EQ(standing.size(), 3u);
  for (const auto& p : standing) EXPECT_EQ(p.rotation, 0);
  EXPECT_NEAR(standing[1].x, 102, 0.01);
  EXPECT_EQ(standing[0].glyph, overrides[1]);
  EXPECT_EQ(standing[1].glyph, glyphs[1]);
  EXPECT_EQ(standing[2].glyph, glyphs[2]);
  EXPECT_TRUE(vec::place_path_glyphs({}, shifts, *path, settings, overrides, 0).empty());
}

}  // namespace
