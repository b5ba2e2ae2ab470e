// Shadows that scene lights throw from pictures and videos standing in front of the canvas,
// checked against numbers worked out by hand from the light's geometry.

#include <gtest/gtest.h>

#include <cmath>

#include "qm/engine/layers/text_layer.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/light_shadows.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace testing;
constexpr float kAspect = 16.0f / 9.0f;

ShadowCaster caster(float depth = -0.1f) {
  ShadowCaster c;
  c.clip = ClipId::random();
  c.width = 0.4f;
  c.height = 0.3f;
  c.depth = depth;
  return c;
}
ShadowLight light(float depth = -0.5f) { return {0, 0, depth, 10, 1}; }

std::vector<draw_list::Shape> shadows(std::span<const ShadowCaster> casters,
                                      std::span<const ShadowLight> lights, int& budget,
                                      std::optional<ReceiverWindow> window = std::nullopt,
                                      std::optional<ClipId> skip = std::nullopt) {
  return light_shadow_quads(SceneCamera{}, kAspect, 640, 360, skip, casters, lights, 0, window,
                            budget);
}

TEST(LightShadows, ShadowOfACasterStraightUnderTheLight) {
  const ShadowCaster c[] = {caster()};
  const ShadowLight l[] = {light()};
  int budget = 24;
  const auto q = shadows(c, l, budget);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(budget, 23);
  // Light 0.4 in front of the caster, 0.5 in front of the canvas: the shadow grows 1.25 times.
  EXPECT_NEAR(q[0].rect.x, 230, 1e-3);
  EXPECT_NEAR(q[0].rect.y, 112.5, 1e-3);
  EXPECT_NEAR(q[0].rect.z, 180, 1e-3);
  EXPECT_NEAR(q[0].rect.w, 135, 1e-3);
  EXPECT_NEAR(q[0].fill.w, std::pow(1 - 0.04 * 0.04, 2), 1e-5);
  EXPECT_EQ(q[0].fx.x, 3.0f);
  EXPECT_NEAR(q[0].fx.y, 0.006 / 0.4 * 360, 1e-3);
  EXPECT_EQ(q[0].extra, (draw_list::Vec4{4, 0.5f, 1, 1}));
  EXPECT_EQ(q[0].mask, draw_list::Vec4{});
}

TEST(LightShadows, WhatCastsNothing) {
  struct Row {
    const char* name;
    float caster_depth, light_depth;
    float strength_factor;  // of the plain shadow's alpha; 0: no shadow
  };
  const float plain = 1.0f;
  const Row rows[] = {
      {"caster 0.01 in front of the canvas", -0.01f, -0.5f, 0},
      {"caster on the canvas", 0, -0.5f, 0},
      {"light 0.019 in front of the caster", -0.1f, -0.119f, 0},
      {"growth past 4 times", -0.4f, -0.5f, 0},
      {"growth of 3 times fades by half", -0.2f, -0.3f, 0.5f},
      {"growth of 2 times keeps full strength", -0.1f, -0.2f, plain},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ShadowCaster c[] = {caster(r.caster_depth)};
    const ShadowLight l[] = {light(r.light_depth)};
    int budget = 24;
    const auto q = shadows(c, l, budget);
    if (r.strength_factor == 0) {
      EXPECT_TRUE(q.empty());
      EXPECT_EQ(budget, 24);
      continue;
    }
    ASSERT_EQ(q.size(), 1u);
    const float dz = r.caster_depth - r.light_depth;
    const float d = std::sqrt(dz * dz) / 10;
    EXPECT_NEAR(q[0].fill.w, std::pow(1 - d * d, 2) * r.strength_factor, 1e-4);
  }
}

TEST(LightShadows, BudgetSkipAndReceiverWindow) {
  const ShadowCaster c[] = {caster(), caster()};
  const ShadowLight l[] = {light(), light(-0.6f)};
  int budget = 3;
  EXPECT_EQ(shadows(c, l, budget).size(), 3u);
  EXPECT_EQ(budget, 0);
  EXPECT_TRUE(shadows(c, l, budget).empty());

  budget = 24;
  EXPECT_EQ(shadows(c, l, budget, std::nullopt, c[0].clip).size(), 2u);

  // A window near the shadow masks it; one far off drops it.
  budget = 24;
  const auto near =
      shadows(std::span(c, 1), std::span(l, 1), budget, ReceiverWindow{320, 180, 50, 50});
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].mask_box, (draw_list::Vec4{320, 180, 50, 50}));
  EXPECT_EQ(near[0].mask, (draw_list::Vec4{6, 1, 0, 0.5f}));
  EXPECT_TRUE(
      shadows(std::span(c, 1), std::span(l, 1), budget, ReceiverWindow{2000, 180, 10, 10}).empty());
}

// A light in front of a picture standing out of the canvas.
Project lit_project(float shadow) {
  Project p = qm_core::model::project::new_project("t");
  auto light = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(1000));
  clip::LightContent content;
  content.range = 5400;
  content.shadow = shadow;
  light.content = clip::ClipContent{content};
  light.transform.x = light.transform.y = 0.5f;
  light.transform.z = -540;
  p.timeline.clips.push_back(light);
  auto& m = add_media(p, "/x/pic.png", 640, 360, std::nullopt);
  m.kind = media::MediaKind::image;
  auto pic = clip::Clip::make(clip::ClipKind::Image, clip::TrackKind::Images, ms(0), ms(1000));
  pic.media_id = m.id;
  pic.transform = {0.3f, 0.3f, 0.4f, 0.4f};
  pic.transform.z = -108;
  p.timeline.clips.push_back(pic);
  return p;
}

TEST(LightShadows, FrameSceneCastsOntoTheCanvasAfterTheLightPass) {
  const auto f = build_frame_scene(lit_project(0.5f), ms(10), 640, 360);
  ASSERT_GE(f.scene.quads.size(), 2u);
  EXPECT_EQ(f.scene.quads[0].fx.x, float(draw_list::Paint::LightPass));
  const auto& shadow = f.scene.quads[1];
  EXPECT_EQ(shadow.fx.x, float(draw_list::Paint::Soft));
  // Strength: the light's full opacity times its shadow 0.5, near the light's centre.
  const double d = 0.4 / 5;
  EXPECT_NEAR(shadow.fill.w, std::pow(1 - d * d, 2) * 0.5, 1e-4);
  EXPECT_EQ(f.scene.blend_of(1), 0.0f);
  // The picture draws after its shadow, then its light copy shades it by its plane's depth:
  // 1.8 canvas heights away, less the 0.1 it stands out.
  ASSERT_EQ(f.scene.sprites.size(), 2u);
  ASSERT_TRUE(f.scene.sprites[1].layer);
  ASSERT_TRUE(f.scene.sprites[1].layer->light);
  EXPECT_NEAR(f.scene.sprites[1].layer->light->distance, 1.7f, 1e-5);
  EXPECT_EQ(f.scene.sprites[1].blend, 3.0f);

  const auto unshadowed = build_frame_scene(lit_project(0), ms(10), 640, 360);
  for (const auto& q : unshadowed.scene.quads) EXPECT_NE(q.fx.x, float(draw_list::Paint::Soft));
}

}  // namespace
}  // namespace qm_engine::scene
