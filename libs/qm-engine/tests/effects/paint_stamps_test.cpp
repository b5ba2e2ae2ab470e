// Paint strokes turned into brush stamps: spacing, timing, tapers, runs, tips, jitter and the
// reveal places, against the numbers the brush rules give.

#include <gtest/gtest.h>

#include <cmath>

#include "qm/engine/effects/paint_stamps.hpp"

namespace qm_engine::effects::paint_stamps {
namespace {

// A stroke through points given in canvas units of a square canvas (1080 a side), pressure 1.
eg::Stroke stroke(std::vector<std::array<float, 2>> points, float size = 10,
                  float spacing = 0.25f) {
  eg::Stroke s;
  s.brush.size = size;
  s.brush.spacing = spacing;
  for (const auto& p : points) s.points.insert(s.points.end(), {p[0] / 1080, p[1] / 1080, 1, 0, 0});
  return s;
}

TEST(PaintStamps, SpacingFollowsTheBrushSize) {
  const struct {
    float spacing;
    std::size_t count;
    float step;
  } cases[] = {{0.25f, 41, 2.5f}, {0.0f, 201, 0.5f}, {1.0f, 11, 10.0f}};
  for (const auto& c : cases) {
    const auto set = build({stroke({{100, 500}, {200, 500}}, 10, c.spacing)}, 1, {});
    ASSERT_EQ(set.stamps.size(), c.count) << c.spacing;
    EXPECT_NEAR((set.stamps[1].a[0] - set.stamps[0].a[0]) * 1080, c.step, 1e-3) << c.spacing;
    EXPECT_NEAR(set.stamps.back().a[0] * 1080, 200, 1e-3);
    EXPECT_FLOAT_EQ(set.stamps[0].a[2], 10);
  }
  // A single point is one stamp; a point list of 12 numbers is two points.
  EXPECT_EQ(build({stroke({{540, 540}})}, 1, {}).stamps.size(), 1u);
  auto twelve = stroke({{100, 500}, {200, 500}});
  twelve.points.insert(twelve.points.end(), {0.5f, 0.5f});
  EXPECT_EQ(point_count(twelve), 2u);
  EXPECT_EQ(build({twelve}, 1, {}).stamps.size(), 41u);
}

TEST(PaintStamps, StrokesWithoutTimesLastTheirLengthAtFifteenHundredASecond) {
  // 1080 + 1080 + 840 = 3000 units: two seconds; 30 units: the shortest, 0.05 s.
  EXPECT_NEAR(build({stroke({{0, 0}, {1080, 0}, {1080, 1080}, {240, 1080}})}, 1, {}).duration, 2.0f,
              1e-4);
  EXPECT_NEAR(build({stroke({{0, 0}, {30, 0}})}, 1, {}).duration, 0.05f, 1e-6);
  // A wide canvas stretches x: the same shares are longer.
  EXPECT_NEAR(stroke_length(stroke({{0, 0}, {540, 0}}), 2), 1080, 1e-3);

  // Two strokes with a pause: each stamp's as-painted place is its time over the whole, the
  // together place its share of its stroke, the one-by-one place its stroke's turn.
  auto first = stroke({{0, 0}, {300, 0}}, 10, 10);  // 0.2 s, stamps at 0 and 100, 200, 300
  auto second = stroke({{0, 100}, {150, 100}}, 10, 15);  // 0.1 s, stamps at 0 and 150
  second.pause = 0.7f;
  const auto set = build({first, second}, 1, {});
  EXPECT_NEAR(set.duration, 1.0f, 1e-5);
  ASSERT_EQ(set.starts.size(), 2u);
  EXPECT_NEAR(set.starts[1], 0.9f, 1e-5);
  ASSERT_EQ(set.stamps.size(), 6u);
  EXPECT_NEAR(set.stamps[3].d[0], 0.2f, 1e-5);
  EXPECT_NEAR(set.stamps[4].d[0], 0.9f, 1e-5);
  EXPECT_NEAR(set.stamps[5].d[0], 1.0f, 1e-5);
  EXPECT_NEAR(set.stamps[1].d[1], 1.0f / 3, 1e-5);
  EXPECT_NEAR(set.stamps[1].d[2], (0 + 1.0f / 3) / 2, 1e-5);
  EXPECT_NEAR(set.stamps[5].d[2], 1.0f, 1e-5);
  // Times given with the points are used as they are.
  auto timed = stroke({{0, 0}, {300, 0}}, 10, 10);
  timed.points[9] = 2.0f;
  const auto t = build({timed}, 1, {});
  EXPECT_NEAR(t.duration, 2.0f, 1e-5);
  EXPECT_NEAR(t.stamps[1].d[0], 1.0f / 3, 1e-5);
}

TEST(PaintStamps, TapersStartAtTheFloorAndReachFullSize) {
  auto s = stroke({{0, 0}, {1000, 0}}, 10, 0.1f);  // a stamp every unit
  s.brush.taper_start = 0.2f;
  s.brush.taper_end = 0.1f;
  const auto set = build({s}, 1, {});
  ASSERT_EQ(set.stamps.size(), 1001u);
  EXPECT_NEAR(set.stamps[0].a[2], 0.5f, 1e-5);      // 5 % of 10
  EXPECT_NEAR(set.stamps[100].a[2], 5.0f, 1e-3);    // half way up: smoothstep(0.5)
  EXPECT_NEAR(set.stamps[200].a[2], 10.0f, 1e-4);   // a fifth of the way along
  EXPECT_NEAR(set.stamps[500].a[2], 10.0f, 1e-4);
  EXPECT_NEAR(set.stamps[950].a[2], 5.0f, 1e-3);
  EXPECT_NEAR(set.stamps[1000].a[2], 0.5f, 1e-5);
  // With the size following the pressure, half pressure halves the size and doubles the count.
  auto soft = stroke({{0, 0}, {100, 0}}, 10, 0.25f);
  soft.points[2] = soft.points[7] = 0.5f;
  const auto half = build({soft}, 1, {});
  EXPECT_EQ(half.stamps.size(), 81u);
  EXPECT_FLOAT_EQ(half.stamps[0].a[2], 5);
}

TEST(PaintStamps, RunsTipsAndColours) {
  auto erase = stroke({{0, 0}, {10, 0}});
  erase.erase = true;
  auto paint = stroke({{0, 0}, {10, 0}});
  paint.color = "#FF8000";
  const auto set = build({erase, erase, paint}, 1, {});
  ASSERT_EQ(set.runs.size(), 2u);
  EXPECT_EQ(set.runs[0], (paint_stamps::Run{0, 10, true}));
  EXPECT_EQ(set.runs[1], (paint_stamps::Run{10, 15, false}));
  EXPECT_FLOAT_EQ(set.stamps.back().b[0], 1);
  EXPECT_NEAR(set.stamps.back().b[1], 128.0f / 255, 1e-6);

  // Tips: round keeps its hardness, hard is 0.98, other tips are their atlas layer, a picture
  // tip its layer from the lookup or the round tip when the effect has no such picture.
  auto with_tip = [](eg::BrushTip tip, std::optional<std::string> asset = {}) {
    auto s = stroke({{0, 0}});
    s.brush.tip = tip;
    s.brush.tip_asset = std::move(asset);
    s.brush.hardness = 0.4f;
    return s;
  };
  const TipLookup tips = [](const std::string& name) -> std::optional<int> {
    if (name == "leaf") return 14;
    return std::nullopt;
  };
  const struct {
    eg::Stroke s;
    float layer, hardness;
  } cases[] = {
      {with_tip(eg::BrushTip::round), -1, 0.4f},
      {with_tip(eg::BrushTip::hard), -1, 0.98f},
      {with_tip(eg::BrushTip::chalk), 4, 0.4f},
      {with_tip(eg::BrushTip::heart), 13, 0.4f},
      {with_tip(eg::BrushTip::round, "leaf"), 14, 0.4f},
      {with_tip(eg::BrushTip::chalk, "missing"), -1, 0.4f},
  };
  for (const auto& c : cases) {
    const auto one = build({c.s}, 1, tips);
    ASSERT_EQ(one.stamps.size(), 1u);
    EXPECT_EQ(one.stamps[0].c[0], c.layer);
    EXPECT_FLOAT_EQ(one.stamps[0].c[1], c.hardness);
  }
}

TEST(PaintStamps, JitterIsSeededAndScatterUsesTheBaseSize) {
  auto s = stroke({{100, 500}, {300, 500}}, 20, 0.5f);
  s.brush.count = 3;
  s.brush.scatter = 1;
  s.brush.size_jitter = 0.5f;
  s.brush.angle_jitter = 1;
  s.brush.opacity_jitter = 1;
  const auto a = build({s}, 1, {}), again = build({s}, 1, {});
  EXPECT_EQ(a.stamps, again.stamps);
  s.brush.seed = 9;
  EXPECT_NE(build({s}, 1, {}).stamps, a.stamps);
  ASSERT_EQ(a.stamps.size(), 21u * 3);
  for (const auto& st : a.stamps) {
    // Across by at most the base size, along by half of it; size 10 to 20; alpha 0 to 1.
    EXPECT_LE(std::abs(st.a[1] * 1080 - 500), 20 + 1e-3);
    EXPECT_GE(st.a[2], 10 - 1e-4);
    EXPECT_LE(st.a[2], 20 + 1e-4);
    EXPECT_GE(st.b[3], 0);
    EXPECT_LE(st.b[3], 1);
  }
  // The first copy's numbers come from the stroke's own generator.
  std::uint32_t x = 0 * 0x85EBCA6Bu ^ 0u ^ 0x9E3779B9u;
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return float(x >> 8) / 16777216.0f;
  };
  const float r1 = next(), r2 = next();
  EXPECT_NEAR(a.stamps[0].a[2], (1 - r1 * 0.5f) * 20, 1e-4);
  EXPECT_NEAR(a.stamps[0].a[1] * 1080, 500 + (r2 - 0.5f) * 2 * 20, 1e-3);
}

}  // namespace
}  // namespace qm_engine::effects::paint_stamps
