// Copies a drawn layer makes of itself: repeater copies laid out round it, and the white copy
// of a flash; numbers worked out by hand from the copy rules.

#include <gtest/gtest.h>

#include <cmath>

#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace testing;
namespace anim = qm_core::model::animation;
using qm_core::model::motion_tools::Repeater;
using qm_core::model::motion_tools::RepeaterOrder;
// One degree in radians.
constexpr float kRad = 0.017453292f;

// Linear easing keeps values between keys easy to work out by hand.
anim::Keyframe key(anim::AnimProp prop, std::int64_t at_ms, float value) {
  anim::Keyframe k;
  k.property = prop;
  k.time = ms(at_ms);
  k.value = value;
  k.easing = anim::easing::Linear{};
  return k;
}

void expect_near(const draw_list::Vec4& got, const draw_list::Vec4& want) {
  EXPECT_NEAR(got.x, want.x, 1e-3);
  EXPECT_NEAR(got.y, want.y, 1e-3);
  EXPECT_NEAR(got.z, want.z, 1e-3);
  EXPECT_NEAR(got.w, want.w, 1e-3);
}

// The order is left at its default, which draws the copies under the layer. Offsets are in pixels
// at 1080p, the turn is in degrees, and end is the opacity the last copy reaches.
Repeater repeater(float copies, float ox, float oy, float turn, float scale, float end) {
  Repeater r;
  r.copies = copies;
  r.offset_x = ox;
  r.offset_y = oy;
  r.rotation = turn;
  r.scale = scale;
  r.end_opacity = end;
  return r;
}

// A white 0.1 x 0.2 box at (0.3, 0.4) of a 640 x 360 frame: 64 x 72 px at (192, 144); 80 px at
// 1080p are 80/3 output px.
clip::Clip& box(Project& p) {
  auto& c = add_shape(p, "#FFFFFF", 0, ms(0), ms(5000));
  c.transform = {0.3f, 0.4f, 0.1f, 0.2f};
  return c;
}

TEST(DrawnLayer, RepeaterCopiesUnderOrOverTheLayer) {
  Project p = qm_core::model::project::new_project("t");
  // The blocks below all edit this one clip, so each has to undo what it set or the next one
  // counts the wrong draws.
  auto& c = box(p);
  // Each copy builds on the one before: the width goes 64, 32, 16, and the opacity falls evenly
  // from 1 to 0.5, so 0.75 at the first of two. The offset of 90 is 30 px at 360 rows and does not
  // shrink with the scale.
  c.repeater = repeater(2, 90, 0, 90, 0.5f, 0.5f);
  // Copy 1: 30 px right, half size, a quarter turn, 0.75 opaque; copy 2: 30 px further down
  // (the step turned), a quarter size, a half turn, 0.5 opaque.
  struct Placed {
    float cx, cy, w, h, turn, alpha;
  };
  // The layer's centre is 192 + 32 = 224 across and 144 + 36 = 180 down; copy 1 lies at 224 + 30 =
  // 254.
  const Placed layer{224, 180, 64, 72, 0, 1}, one{254, 180, 32, 36, 90 * kRad, 0.75f},
      two{254, 210, 16, 18, 180 * kRad, 0.5f};
  // A quad's rect holds its left, top, width and height, so the centre is worked out before
  // comparing. The turn in radians is in shape.w and the opacity in extra.w.
  auto expect = [](const draw_list::Shape& q, const Placed& w) {
    EXPECT_NEAR(q.rect.x + q.rect.z / 2, w.cx, 1e-3);
    EXPECT_NEAR(q.rect.y + q.rect.w / 2, w.cy, 1e-3);
    EXPECT_NEAR(q.rect.z, w.w, 1e-3);
    EXPECT_NEAR(q.rect.w, w.h, 1e-3);
    EXPECT_NEAR(q.shape.w, w.turn, 1e-5);
    EXPECT_NEAR(q.extra.w, w.alpha, 1e-5);
  };
  {
    SCOPED_TRACE("under the layer the farthest copy comes first and the layer last");
    const auto f = build_frame_scene(p, ms(1000), 640, 360);
    ASSERT_EQ(f.scene.quads.size(), 3u);
    expect(f.scene.quads[0], two);
    expect(f.scene.quads[1], one);
    expect(f.scene.quads[2], layer);
  }
  {
    SCOPED_TRACE("over it, the layer first and the copies in their own order");
    c.repeater->order = RepeaterOrder::Above;
    const auto f = build_frame_scene(p, ms(1000), 640, 360);
    ASSERT_EQ(f.scene.quads.size(), 3u);
    expect(f.scene.quads[0], layer);
    expect(f.scene.quads[1], one);
    expect(f.scene.quads[2], two);
  }
  {
    SCOPED_TRACE("a layer fading in fades its copies with it; a reveal masks each copy's box");
    c.repeater->order = RepeaterOrder::Below;
    // At 1000 ms the layer is halfway through this fade. The test asks only that it is partly
    // visible, then measures the copies against it, so it does not depend on the fade's curve.
    c.fade_in = ms(2000);
    clip::Reveal r;
    r.kind = clip::RevealKind::Wipe;
    c.reveal = r;
    const auto f = build_frame_scene(p, ms(1000), 640, 360);
    ASSERT_EQ(f.scene.quads.size(), 3u);
    const float layer_alpha = f.scene.quads[2].extra.w;
    EXPECT_GT(layer_alpha, 0.01f);
    EXPECT_LT(layer_alpha, 0.99f);
    EXPECT_NEAR(f.scene.quads[0].extra.w, 0.5f * layer_alpha, 1e-5);
    EXPECT_NEAR(f.scene.quads[1].extra.w, 0.75f * layer_alpha, 1e-5);
    // The mask box is a centre and half sizes, so copy 1 at 32 x 36 gives 16 and 18: the mask
    // follows the copy, not the layer.
    expect_near(f.scene.quads[1].mask_box, {254, 180, 16, 18});
    expect_near(f.scene.quads[0].mask_box, {254, 210, 8, 9});
    c.fade_in = {};
    c.reveal.reset();
  }
  {
    SCOPED_TRACE("echoes come before the copies under the layer");
    // The layer stands still, so its echo from 500 ms earlier falls exactly on it, at the echo's
    // own opacity of 0.2.
    c.echo = clip::Echo{1, ms(500), 0.2f};
    const auto f = build_frame_scene(p, ms(1000), 640, 360);
    ASSERT_EQ(f.scene.quads.size(), 4u);
    expect(f.scene.quads[0], {224, 180, 64, 72, 0, 0.2f});
    expect(f.scene.quads[1], two);
    expect(f.scene.quads[2], one);
    expect(f.scene.quads[3], layer);
    c.echo.reset();
  }
  {
    SCOPED_TRACE("a glitch draws the copies under it but none over it");
    // The glitch adds two draws of its own. With the copies below that makes 2 + 3; with the
    // copies above, they are left out and 2 + 1 remain.
    c.keyframes = {key(anim::AnimProp::Glitch, 0, 0.5f)};
    EXPECT_EQ(build_frame_scene(p, ms(1000), 640, 360).scene.quads.size(), 2u + 3u);
    c.repeater->order = RepeaterOrder::Above;
    EXPECT_EQ(build_frame_scene(p, ms(1000), 640, 360).scene.quads.size(), 3u);
    c.keyframes.clear();
  }
  {
    SCOPED_TRACE("with the clip's or its lane's effects off only the layer draws");
    c.effects_off = true;
    EXPECT_EQ(build_frame_scene(p, ms(1000), 640, 360).scene.quads.size(), 1u);
    c.effects_off = false;
    p.timeline.lanes.push_back({});
    // Lane settings find their clips by track and lane index. The clip's own switch is on again
    // here, so the lane's alone must hold the effects back.
    p.timeline.lanes.back().key = {c.track, c.lane_index};
    p.timeline.lanes.back().effects_off = true;
    EXPECT_EQ(build_frame_scene(p, ms(1000), 640, 360).scene.quads.size(), 1u);
  }
}

TEST(DrawnLayer, RepeaterCopiesAreSeenThroughTheSceneCamera) {
  // A camera panned a tenth of the canvas to the right moves the layer and every copy 64 px
  // left; pushed in onto the canvas it culls them all.
  Project p = qm_core::model::project::new_project("t");
  auto cam = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(5000));
  cam.content = clip::ClipContent{clip::CameraContent{}};
  cam.transform.x = 0.1f;
  cam.transform.y = 0;
  // The camera goes in before the box, so the reference taken to the box is not upset by a growing
  // list and the camera stays at index 0.
  p.timeline.clips.push_back(cam);
  auto& c = box(p);
  c.repeater = repeater(2, 90, 0, 0, 1, 1);
  const auto f = build_frame_scene(p, ms(1000), 640, 360);
  ASSERT_EQ(f.scene.quads.size(), 3u);
  // The farthest copy is drawn first. The offset of 90 is 30 px here, and the pan is 0.1 x 640 =
  // 64 px, so the left edges are 188, 158 and 128.
  const float want_left[] = {192 + 60 - 64, 192 + 30 - 64, 192 - 64};
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(f.scene.quads[std::size_t(i)].rect.x, want_left[i], 1e-2) << i;
  // The list holds its own copy of the camera, so the change is made there; editing cam would do
  // nothing.
  p.timeline.clips[0].transform.z = 1.8f * 1080;
  EXPECT_TRUE(build_frame_scene(p, ms(1000), 640, 360).scene.quads.empty());
}

TEST(DrawnLayer, AFlashLaysTheLayerOverItselfInWhite) {
  Project p = qm_core::model::project::new_project("t");
  auto& c = add_shape(p, "#3366CC", 0, ms(0), ms(5000));
  c.transform = {0.3f, 0.4f, 0.1f, 0.2f};
  c.anim.in = qm_core::model::layer_anim::LayerAnim{"flash", ms(1000)};
  for (const std::int64_t at : {200, 500, 800}) {
    SCOPED_TRACE(at);
    // The strength is asked of the model at the same moment, so the test holds for any flash
    // curve. It must be above 0.001, as a fainter flash need not give a second draw.
    const float flash = clip::transform_at(c, ms(at)).flash;
    ASSERT_GT(flash, 0.001f);
    const auto f = build_frame_scene(p, ms(at), 640, 360);
    ASSERT_EQ(f.scene.quads.size(), 2u);
    EXPECT_EQ(f.scene.quads[0].fill.x, 0x33 / 255.0f) << "the layer itself first";
    EXPECT_EQ(f.scene.quads[1].rect, f.scene.quads[0].rect);
    EXPECT_EQ(f.scene.quads[1].fill, (draw_list::Vec4{1, 1, 1, 1}));
    // The strength can pass 1 and is held there, then multiplied by the layer's opacity, so a
    // layer still fading in does not flash at full white.
    EXPECT_NEAR(f.scene.quads[1].extra.w, std::min(flash, 1.0f) * f.scene.quads[0].extra.w, 1e-5);
  }
  // After the flash, and for a depth-of-field blur (which is no flash), one draw.
  EXPECT_EQ(build_frame_scene(p, ms(2000), 640, 360).scene.quads.size(), 1u);
  // The animation is cleared so that the blur is the only effect left on the layer.
  c.anim = {};
  c.transform.focus = 12;
  EXPECT_EQ(build_frame_scene(p, ms(500), 640, 360).scene.quads.size(), 1u);
}

}  // namespace
}  // namespace qm_engine::scene
