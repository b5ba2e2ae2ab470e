// Colour layers and film looks of a project become colour-layer records of the frame scene;
// one drawn over a shape on lavapipe changes what lies below it.

#include <gtest/gtest.h>

#include <cmath>

#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/adjustment_layers.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace testing;
using draw_list::SceneKind;

// Returns the clip inside the project's list so that a test can go on editing it. Adding another
// clip may move the list's elements, so finish with the reference first.
clip::Clip& add_color_layer(Project& p, std::uint16_t lane) {
  auto c = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(2000));
  c.lane_index = lane;
  c.content = clip::ClipContent{clip::ColorLayerContent{}};
  p.timeline.clips.push_back(std::move(c));
  return p.timeline.clips.back();
}

// The amount goes in as given, beyond 1 or nearly 0, so that the scene builder is what limits or
// drops it.
clip::Clip& add_film(Project& p, clip::FilmLook look, float amount) {
  auto c = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(2000));
  clip::FilmContent film;
  film.look = look;
  film.amount = amount;
  c.content = clip::ClipContent{film};
  p.timeline.clips.push_back(std::move(c));
  return p.timeline.clips.back();
}

TEST(AdjustmentLayers, ColourLayerRecords) {
  {
    Project p;
    auto& c = add_color_layer(p, 0);
    clip::ColorGrade g;
    // Grade values are stored in percent and drawn as fractions: 50 becomes 0.5, the vignette's 40
    // becomes 0.4 and the table's intensity of 60 becomes 0.6. The table's size of 17 passes
    // through unchanged.
    g.brightness = 50;
    g.vignette = 40;
    clip::LutRef lut;
    lut.path = "/luts/a.cube";
    lut.size = 17;
    lut.intensity = 60;
    g.lut = lut;
    c.grade = g;
    qm_core::model::mask::LayerMask m;
    // Three points are the fewest that enclose an area. The mask made from them keeps the frame's
    // shape and not its size: 512 wide at 640 to 360 gives 288 rows.
    m.points = {{0.1f, 0.1f}, {0.5f, 0.1f}, {0.5f, 0.5f}};
    c.masks.push_back(m);
    const auto f = build_frame_scene(p, ms(500), 640, 360);
    ASSERT_EQ(f.scene.color_layers.size(), 1u);
    const auto& l = f.scene.color_layers[0];
    EXPECT_EQ(f.scene.order, std::vector<std::uint8_t>{std::uint8_t(SceneKind::ColorLayer)});
    EXPECT_FLOAT_EQ(l.grade.x, 0.5f);
    EXPECT_FLOAT_EQ(l.vignette, 0.4f);
    EXPECT_EQ(l.lut, "/luts/a.cube");
    EXPECT_FLOAT_EQ(l.lut_amount, 0.6f);
    EXPECT_FLOAT_EQ(l.lut_points, 17);
    EXPECT_FLOAT_EQ(l.strength, 1);
    EXPECT_FALSE(l.key.has_value());
    ASSERT_TRUE(l.mask.has_value());
    EXPECT_EQ(l.mask->width, 512u);
    EXPECT_EQ(l.mask->height, 288u);
  }
  {
    // Faded out: nothing.
    Project p;
    auto& c = add_color_layer(p, 0);
    // The grade is set so that the opacity is the only reason left for dropping the layer; 0.0005
    // counts as invisible though it is not zero.
    c.grade = clip::ColorGrade{};
    c.transform.opacity = 0.0005f;
    EXPECT_TRUE(build_frame_scene(p, ms(500), 640, 360).scene.color_layers.empty());
  }
  {
    // No grade, no key: nothing; a key alone gives a neutral record with the key.
    Project p;
    auto& c = add_color_layer(p, 0);
    EXPECT_TRUE(build_frame_scene(p, ms(500), 640, 360).scene.color_layers.empty());
    clip::ClipColorKey key;
    key.hue = 120;
    c.color_key = key;
    const auto f = build_frame_scene(p, ms(500), 640, 360);
    ASSERT_EQ(f.scene.color_layers.size(), 1u);
    EXPECT_EQ(f.scene.color_layers[0].grade, draw_list::Vec4{});
    ASSERT_TRUE(f.scene.color_layers[0].key.has_value());
    EXPECT_EQ((*f.scene.color_layers[0].key)[2].w, 1.0f);
  }
}

TEST(AdjustmentLayers, KeysThatSelectEverythingAreLeftOut) {
  clip::ClipColorKey all;
  // A hue width of 359.5 already counts as the full circle. With saturation and luma open from 0
  // to 100 the key would pick every pixel, so no parameters are made.
  all.hue_width = 359.5f;
  all.sat_min = 0;
  all.sat_max = 100;
  all.luma_min = 0;
  all.luma_max = 100;
  EXPECT_FALSE(color_key_params(all).has_value());
  // Narrowing one range by a tenth of a percent is enough to make it a real key again.
  all.luma_min = 0.1f;
  EXPECT_TRUE(color_key_params(all).has_value());
}

TEST(AdjustmentLayers, FilmLooks) {
  Project p;
  add_film(p, clip::FilmLook(2), 3);
  add_film(p, clip::FilmLook(0), 0.0005f);  // too faint: nothing
  // Both clips start at 0, so 1500 ms into the project is also 1.5 s into the film clip.
  const auto f = build_frame_scene(p, ms(1500), 640, 360);
  ASSERT_EQ(f.scene.color_layers.size(), 1u);
  const auto& film = *f.scene.color_layers[0].film;
  EXPECT_EQ(film.look, 34);
  // The amount of 3 given above is held to 1.
  EXPECT_EQ(film.amount, 1);
  EXPECT_FLOAT_EQ(film.time, 1.5f);
}

TEST(AdjustmentLayers, FocusLayersBlurTheFrameBelow) {
  namespace focus = qm_core::model::focus;
  // Puts a focus layer over the first two seconds. The content only marks the kind of clip; the
  // shape and blur come from its focus field.
  auto focus_clip = [](Project& p, focus::Focus f) -> clip::Clip& {
    auto c = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(2000));
    c.content = clip::ClipContent{clip::FocusLayerContent{}};
    c.focus = f;
    p.timeline.clips.push_back(std::move(c));
    return p.timeline.clips.back();
  };
  {
    Project p;
    focus::Focus f;
    f.shape = focus::FocusShape::Spot;
    f.spot = focus::FocusSpot::Wide;
    f.sharp = 0.2f;
    f.softness = 0.3f;
    f.blur = 24;
    focus_clip(p, f);
    const auto scene = build_frame_scene(p, ms(500), 1920, 1080).scene;
    ASSERT_EQ(scene.ramps.size(), 1u);
    EXPECT_EQ(scene.order, std::vector<std::uint8_t>{std::uint8_t(SceneKind::BackdropRamp)});
    const auto& r = scene.ramps[0];
    // The box is a centre and half sizes: a layer over the full 1920 x 1080 frame gives (960, 540)
    // for both.
    EXPECT_EQ(r.box_, (draw_list::Vec4{960, 540, 960, 540}));
    EXPECT_FLOAT_EQ(r.shape.y, 24);
    EXPECT_FLOAT_EQ(r.shape.z, 0.2f);
    // The blur is full where the soft part ends, at sharp plus softness: 0.2 + 0.3 = 0.5.
    EXPECT_FLOAT_EQ(r.shape.w, 0.5f);
    EXPECT_EQ(r.dir.y, 1);
    EXPECT_EQ(r.dir.z, 3);  // smooth falloff
  }
  // Below half a pixel of blur, and the lens shape, add nothing.
  for (auto [shape, blur] :
       {std::pair{focus::FocusShape::Band, 0.4f}, std::pair{focus::FocusShape::Lens, 24.0f}}) {
    Project p;
    focus::Focus f;
    f.shape = shape;
    f.blur = blur;
    focus_clip(p, f);
    EXPECT_TRUE(build_frame_scene(p, ms(500), 1920, 1080).scene.ramps.empty());
  }
}

TEST(AdjustmentLayers, ClipFocusBlursItsOwnBox) {
  namespace focus = qm_core::model::focus;
  struct Case {
    focus::FocusShape shape;
    focus::FocusSpot spot;
    float blur;
    // Where ramp is false the three numbers after it are not read.
    bool ramp;
    float measure, start, end;
  } cases[] = {
      {focus::FocusShape::Band, focus::FocusSpot::Round, 24, true, 2, 0.1f, 0.2f},
      {focus::FocusShape::Spot, focus::FocusSpot::Round, 24, true, 3, 0.2f, 0.3f},
      {focus::FocusShape::Lens, focus::FocusSpot::Round, 24, false, 0, 0, 0},
      {focus::FocusShape::Band, focus::FocusSpot::Round, 0.4f, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Project p;
    auto& shape = add_shape(p, "#ffffff", 0, ms(0), ms(2000));
    // The fixture's own placement is cleared first, so that only the four values below place the
    // shape.
    shape.transform = {};
    shape.transform.x = 0.25f;
    shape.transform.y = 0.25f;
    shape.transform.width = 0.5f;
    shape.transform.height = 0.5f;
    focus::Focus f;
    f.shape = c.shape;
    f.spot = c.spot;
    f.blur = c.blur;
    f.sharp = 0.2f;
    f.softness = 0.1f;
    shape.focus = f;
    const auto scene = build_frame_scene(p, ms(500), 1920, 1080).scene;
    // This must stop the test on a mismatch, since the code below reads the first ramp.
    ASSERT_EQ(scene.ramps.size(), c.ramp ? 1u : 0u) << int(c.shape);
    if (!c.ramp) continue;
    const auto& r = scene.ramps[0];
    // The shape covers the middle half of the frame, so its centre is the frame's own and its half
    // sizes are 0.25 x 1920 = 480 and 0.25 x 1080 = 270.
    EXPECT_EQ(r.box_, (draw_list::Vec4{960, 540, 480, 270}));
    EXPECT_FLOAT_EQ(r.shape.y, c.blur);
    // With sharp 0.2 and softness 0.1 the band starts at 0.1, as its sharp width is shared between
    // the two sides of the middle, and ends at 0.2. The spot takes 0.2 as it stands and ends at
    // 0.3.
    EXPECT_FLOAT_EQ(r.shape.z, c.start);
    EXPECT_FLOAT_EQ(r.shape.w, c.end);
    EXPECT_EQ(r.dir.y, c.measure);
  }
}

// Only the test that draws needs a Vulkan device; those above just read the records of the built
// scene.
class AdjustmentRender : public gpu::testing::LavapipeTest {};

TEST_F(AdjustmentRender, ColourLayerAboveAShapeGradesIt) {
  Project p;
  add_shape(p, "#808080", 0, ms(0), ms(2000));
  // A colour layer changes only what is drawn before it, so it goes on a lane of its own above the
  // shape.
  auto& c = add_color_layer(p, 1);
  clip::ColorGrade g;
  g.brightness = 100;
  c.grade = g;
  const auto f = build_frame_scene(p, ms(500), 64, 64);
  auto comp = compositor::Compositor::open(64, 64);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  (*comp)->render(f.scene);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE((*comp)->read_rgba(out).has_value());
  // Reads the red byte of the middle pixel: row 32, column 32, four bytes each, so byte 8320. The
  // margin of 2 leaves room for rounding on the way through the shaders.
  EXPECT_NEAR(out[(32 * 64 + 32) * 4], 191, 2);
}

}  // namespace
}  // namespace qm_engine::scene
