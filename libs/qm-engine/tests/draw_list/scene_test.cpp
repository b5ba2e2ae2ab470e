/*
 * Checks how a scene records blend modes and closes a ramp around the items pushed since a mark.
 * Pushes append to per-type lists and add a kind byte to `order`, which keeps the drawing sequence
 * across types. A mark is taken first, items follow, and the close then either brackets them and
 * moves their blends to the ramp or returns false with the scene unchanged.
 */
#include "qm/engine/draw_list/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace qm_engine::compositor {
namespace {

draw_list::Shape paint_shape(draw_list::Paint paint) {
  draw_list::Shape s;
  s.fx.x = float(paint);
  return s;
}

// The blend list stays empty while every quad has blend 0. The first other value fills in the
// earlier zeros, so pushing 0, 0, 3 gives {0, 0, 3}, and from then on zeros are stored too.
TEST(ScenePushQuad, BlendListStartsAtTheFirstNonZeroValue) {
  struct Case {
    std::vector<float> pushed;
    std::vector<float> expected;
  } cases[] = {
      {{0, 0, 0}, {}},
      {{0, 0, 3}, {0, 0, 3}},
      {{0, 0, 3, 0}, {0, 0, 3, 0}},
      {{2}, {2}},
  };
  for (const auto& c : cases) {
    draw_list::Scene s;
    for (float b : c.pushed) draw_list::scene_push_quad(s, draw_list::Shape{}, b);
    EXPECT_EQ(s.quad_blend, c.expected);
    EXPECT_EQ(s.order, std::vector<std::uint8_t>(c.pushed.size(), 0));
    // Must hold for the empty list as well: a quad without an entry reads as 0.
    for (std::size_t i = 0; i < c.pushed.size(); ++i) EXPECT_EQ(s.blend_of(i), c.pushed[i]);
  }
  // NaN compares unequal to 0, so it starts the list. It needs its own check because NaN never
  // equals itself.
  draw_list::Scene nan;
  draw_list::scene_push_quad(nan, draw_list::Shape{}, 0);
  draw_list::scene_push_quad(nan, draw_list::Shape{}, std::nanf(""));
  ASSERT_EQ(nan.quad_blend.size(), 2u);
  EXPECT_TRUE(std::isnan(nan.quad_blend[1]));
}

TEST(SceneCloseRamp, RefusesWithoutChangingTheScene) {
  struct Case {
    const char* name;
    std::uint8_t inside;  // a kind pushed after the mark (255: nothing)
    std::size_t ramps_before;
  } cases[] = {
      {"nothing since the mark", 255, 0},
      {"32 ramps already", 0, 32},
      {"privacy shape", 3, 0},
      {"frame-reading sprite", 5, 0},
      {"colour layer", 6, 0},
      {"backdrop ramp", 8, 0},
      {"another ramp", 9, 0},
      {"matte begin", 11, 0},
      {"matte end", 12, 0},
  };
  for (const auto& c : cases) {
    draw_list::Scene s;
    s.ramps.resize(c.ramps_before);
    s.ramp_masks.resize(c.ramps_before);
    draw_list::scene_push_quad(s, draw_list::Shape{}, 2);
    const draw_list::SceneMark mark = draw_list::scene_mark(s);
    if (c.inside != 255) {
      // The non-zero blend would expose a close that cleared blends before refusing.
      draw_list::scene_push_quad(s, draw_list::Shape{}, 2);
      // Only the kind byte is added, with no record behind it, so the refusal has to come from
      // `order`.
      s.order.push_back(c.inside);
    }
    const draw_list::Scene before = s;
    EXPECT_FALSE(draw_list::scene_close_ramp(s, mark, draw_list::Ramp{})) << c.name;
    EXPECT_EQ(s, before) << c.name;
  }
}

TEST(SceneCloseRamp, TakesOverBlendModesAndBracketsTheItems) {
  draw_list::Scene s;
  draw_list::scene_push_quad(s, draw_list::Shape{}, 0);
  for (int i = 0; i < 4; ++i) draw_list::scene_push_sprite(s, draw_list::Sprite{});
  const draw_list::SceneMark mark = draw_list::scene_mark(s);
  draw_list::scene_push_quad(s, draw_list::Shape{}, 2);
  draw_list::scene_push_quad(s, draw_list::Shape{}, 5);
  draw_list::scene_push_quad(s, paint_shape(draw_list::Paint::LightPass),
                             3);  // light passes keep their blend
  for (float b : {0.0f, 0.0f, 0.0f}) {
    draw_list::Sprite sp;
    sp.blend = b;
    draw_list::scene_push_sprite(s, sp);
  }
  // It replaces the last sprite in place, leaving `order` as it was. Its 6 stays out of the ramp,
  // whose `misc.x` ends as 5.
  draw_list::Sprite textured;  // a kind word other than 0 keeps its own blend
  textured.kind = 1;
  textured.blend = 6;
  s.sprites.back() = textured;
  ASSERT_TRUE(draw_list::scene_close_ramp(s, mark, draw_list::Ramp{}));
  ASSERT_EQ(s.ramps.size(), 1u);
  EXPECT_EQ(s.ramps[0].misc.x, 5.0f);
  EXPECT_EQ(s.ramps[0].misc.z, 4.0f);
  EXPECT_EQ(s.ramps[0].misc.w, 3.0f);
  // Before the close this was {0, 2, 5, 3}.
  EXPECT_EQ(s.quad_blend, (std::vector<float>{0, 0, 0, 3}));
  EXPECT_EQ(s.sprites.back().blend, 6.0f);
  // 9 opens the ramp at the mark and 10 ends it.
  const std::vector<std::uint8_t> order{0, 1, 1, 1, 1, 9, 0, 0, 0, 1, 1, 1, 10};
  EXPECT_EQ(s.order, order);
  EXPECT_EQ(s.ramp_masks.size(), 1u);
  EXPECT_FALSE(s.ramp_masks[0].has_value());
}

TEST(SceneCloseRamp, VideosHandTheirBlendToTheRampAndMasksAreKept) {
  draw_list::Scene s;
  const draw_list::SceneMark mark = draw_list::scene_mark(s);
  draw_list::Camera cam;
  // A video carries its blend in `cut_offset.z`, which the close resets to 0.
  cam.cut_offset.z = 1;
  draw_list::scene_push_video(s, cam);
  draw_list::RampMask mask{std::make_shared<std::vector<std::uint8_t>>(4, 9), 7, 2, 2};
  ASSERT_TRUE(draw_list::scene_close_ramp_masked(s, mark, draw_list::Ramp{}, mask));
  EXPECT_EQ(s.ramps[0].misc.x, 1.0f);
  EXPECT_EQ(s.videos[0].cut_offset.z, 0.0f);
  ASSERT_TRUE(s.ramp_masks[0].has_value());
  EXPECT_EQ(s.ramp_masks[0]->id, 7u);
}

}  // namespace
}  // namespace qm_engine::compositor
