// Device mockups: the proportions and fit of each device, the screen rectangle the clip is
// fitted into, the details drawn over the picture, a device seen from behind, and on lavapipe a
// phone whose screen area holds the clip's picture inside its body and solid bodies that show
// their sides when turned, a laptop deck swung up over the screen and a back that covers it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gpu/lavapipe.hpp"
#include "looks/device_frame.hpp"
#include "qm/engine/compositor/compositor.hpp"

namespace qm_engine::looks {
namespace {

namespace clip = qm_core::model::clip;
using draw_list::Scene;

DeviceStyle style(clip::DeviceKind kind, float open = 105, float landscape = 1) {
  DeviceStyle d;
  d.kind = kind;
  d.open = open;
  d.landscape = landscape;
  return d;
}

TEST(DeviceFrames, ProportionsByKind) {
  struct Case {
    DeviceStyle d;
    float aspect, side, bottom;
  };
  for (const Case c : {Case{style(clip::DeviceKind::laptop, 0), 0.625f, 0.08f, 0.05f},
                       Case{style(clip::DeviceKind::laptop, 90), 0.625f, 0.08f, 0.11f},
                       Case{style(clip::DeviceKind::laptop, 180), 0.625f, 0.08f, 0.91f},
                       Case{style(clip::DeviceKind::laptop, 200), 0.625f, 0.08f, 0.91f},
                       Case{style(clip::DeviceKind::tablet, 105, 1.5f), 0.75f, 0.033f, 0.033f},
                       Case{style(clip::DeviceKind::tablet, 105, 0.7f), 1.3333334f, 0.044f, 0.044f},
                       Case{style(clip::DeviceKind::desktop), 0.5625f, 0.022f, 0.19f}}) {
    const auto p = device_proportions(c.d);
    EXPECT_NEAR(p.aspect, c.aspect, 1e-6);
    EXPECT_NEAR(p.side, c.side, 1e-6);
    EXPECT_NEAR(p.bottom, c.bottom, 1e-5);
  }
  EXPECT_NEAR(device_proportions(style(clip::DeviceKind::phone)).radius, 0.154f, 1e-6);
}

TEST(DeviceFrames, ScreenFitsTheBoxAndDetailsSitOnIt) {
  // A phone in the middle third of a 1920 x 1080 frame: the height limits it.
  DevicePlacement at;
  at.box = {1 / 3.0f, 0, 1 / 3.0f, 1};
  const auto q = device_frame_quads(style(clip::DeviceKind::phone), at);
  const float s = 1080 / (2.1666667f + 0.068f);
  EXPECT_NEAR(q.screen[2] * 1920, s, 1e-2);
  EXPECT_NEAR(q.screen[3] * 1080, 2.1666667f * s, 1e-2);
  EXPECT_NEAR((q.screen[0] + q.screen[2] / 2) * 1920, 960, 1e-2);
  EXPECT_NEAR((q.screen[1] + q.screen[3] / 2) * 1080, 540, 1e-2);  // equal bezels top and bottom
  EXPECT_NEAR(q.screen_radius, 0.154f * s, 1e-3);
  // The solid body first, for the device paint; the island 0.081 s below the screen's top.
  ASSERT_FALSE(q.back.empty());
  EXPECT_FLOAT_EQ(q.back[0].fx.x, 5);
  EXPECT_FLOAT_EQ(q.back[0].fill.w, 1);
  ASSERT_EQ(q.front.size(), 2u);
  EXPECT_NEAR(q.front[0].rect.y + q.front[0].rect.w / 2, q.screen[1] * 1080 + 0.081f * s, 1e-2);
  EXPECT_NEAR(q.front[0].rect.z, 0.313f * s, 1e-2);
  // A laptop's deck lifts the screen above the box's centre.
  const auto laptop = device_frame_quads(style(clip::DeviceKind::laptop, 90), at);
  EXPECT_LT(laptop.screen[1] + laptop.screen[3] / 2, 0.5f);
  // Seen from behind the body covers the picture; a box without height gives nothing to see.
  at.tilt_y = 2.5f;
  const auto behind = device_frame_quads(style(clip::DeviceKind::phone), at);
  ASSERT_FALSE(behind.front.empty());
  EXPECT_FLOAT_EQ(behind.front[0].fx.x, 5);
  at.tilt_y = 0;
  at.box[3] = 0;
  EXPECT_EQ(device_frame_quads(style(clip::DeviceKind::tablet), at).screen[2], 0);
  // The floor shadow goes first, under everything.
  at.box[3] = 1;
  auto shadowed = style(clip::DeviceKind::desktop);
  shadowed.floor_shadow = true;
  EXPECT_FLOAT_EQ(device_frame_quads(shadowed, at).back[0].fx.x, 2);
}

class DeviceRender : public gpu::testing::LavapipeTest {};

// The clip's picture (a flat colour here) drawn into the screen rectangle between the back and
// front quads: the screen area shows the clip, the bezel the body's finish, outside the canvas.
TEST_F(DeviceRender, ThePhoneScreenHoldsTheClip) {
  constexpr std::uint32_t W = 640, H = 360;
  auto comp = compositor::Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  DevicePlacement at;
  at.width = W;
  at.height = H;
  at.box = {0.3f, 0.05f, 0.4f, 0.9f};
  auto d = style(clip::DeviceKind::phone);
  d.finish = clip::DeviceFinish::silver;
  const auto q = device_frame_quads(d, at);
  Scene s;
  s.background_set = 1;
  for (const auto& b : q.back) draw_list::scene_push_quad(s, b, 0);
  draw_list::Shape picture;
  picture.rect = {q.screen[0] * W, q.screen[1] * H, q.screen[2] * W, q.screen[3] * H};
  picture.fill = {26 / 255.0f, 204 / 255.0f, 77 / 255.0f, 1};
  picture.shape = {0, q.screen_radius, 0, 0};
  picture.extra = {4, 0.5f, 1, 1};
  draw_list::scene_push_quad(s, picture, 0);
  for (const auto& f : q.front) draw_list::scene_push_quad(s, f, 0);
  (*comp)->render(s);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE((*comp)->read_rgba(out).has_value());
  auto px = [&](float x, float y) {
    const std::size_t i = (std::size_t(y) * W + std::size_t(x)) * 4;
    return std::array<int, 3>{out[i], out[i + 1], out[i + 2]};
  };
  const float sx = q.screen[0] * W, sy = q.screen[1] * H, sw = q.screen[2] * W,
              sh = q.screen[3] * H;
  EXPECT_EQ(px(sx + sw / 2, sy + sh / 2), (std::array<int, 3>{26, 204, 77}));
  EXPECT_EQ(px(sx + sw / 2, sy + sh * 0.8f), (std::array<int, 3>{26, 204, 77}));
  // The side bezel is the body's black glass, not the canvas.
  for (int c : px(sx - 0.017f * sw, sy + sh / 2)) EXPECT_LT(c, 40);
  // The camera island is black over the picture.
  EXPECT_EQ(px(sx + sw / 2 - 0.1f * sw, sy + 0.081f * sw), (std::array<int, 3>{0, 0, 0}));
  // Outside the body: the canvas colour.
  EXPECT_EQ(px(sx - 0.2f * sw, sy + sh / 2), px(5, 5));
}

// A device with a flat green picture in its screen, drawn as the framed video draws it: back
// quads, the picture turned with the device, front quads.
struct Drawn {
  DeviceFrameQuads quads;
  std::vector<std::uint8_t> rgba;
  std::array<int, 3> at(float x, float y) const {
    const std::size_t i = (std::size_t(y) * 640 + std::size_t(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
  // Pixels of the silver body's lit metal: bright and grey, neither picture nor canvas.
  int metal() const {
    int n = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
      const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
      n += std::min({r, g, b}) > 110 && std::max({r, g, b}) - std::min({r, g, b}) < 40;
    }
    return n;
  }
};

Drawn draw(compositor::Compositor& comp, const DeviceStyle& d, const DevicePlacement& at) {
  Drawn out;
  out.quads = device_frame_quads(d, at);
  const auto& q = out.quads;
  const float W = at.width, H = at.height;
  Scene s;
  for (const auto& b : q.back) draw_list::scene_push_quad(s, b, 0);
  draw_list::Shape picture;
  picture.rect = {q.screen[0] * W, q.screen[1] * H, q.screen[2] * W, q.screen[3] * H};
  picture.fill = {26 / 255.0f, 204 / 255.0f, 77 / 255.0f, 1};
  picture.shape = {0, q.screen_radius, 0, at.rotation};
  picture.extra = {4, 0.5f, 1, 1};
  picture.fx = {0, 0, at.tilt_x, at.tilt_y};
  draw_list::scene_push_quad(s, picture, 0);
  for (const auto& f : q.front) draw_list::scene_push_quad(s, f, 0);
  comp.render(s);
  EXPECT_TRUE(comp.read_rgba(out.rgba).has_value());
  return out;
}

TEST_F(DeviceRender, SolidBodiesDeckAndBack) {
  auto comp = compositor::Compositor::open(640, 360);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  DevicePlacement at;
  at.width = 640;
  at.height = 360;
  at.box = {0.2f, 0.1f, 0.6f, 0.8f};
  const std::array<int, 3> green{26, 204, 77};
  auto screen_point = [](const DeviceFrameQuads& q, float u, float v) {
    return std::array<float, 2>{(q.screen[0] + q.screen[2] * u) * 640,
                                (q.screen[1] + q.screen[3] * v) * 360};
  };

  // Straight on, a phone shows its glass and hardly any metal; turned about the vertical, its
  // side shows the finish.
  auto phone = style(clip::DeviceKind::phone);
  phone.finish = clip::DeviceFinish::silver;
  const int flat_metal = draw(**comp, phone, at).metal();
  at.tilt_y = 0.9f;
  const auto turned = draw(**comp, phone, at);
  EXPECT_LT(flat_metal, 1000) << "a rim, not a flat body round the screen";
  EXPECT_GT(turned.metal(), 2 * flat_metal);
  const auto mid = screen_point(turned.quads, 0.5f, 0.5f);
  EXPECT_EQ(turned.at(mid[0], mid[1]), green) << "the turned picture still fills the screen";

  // A laptop opened to 60 degrees swings its deck up over the lower screen: drawn again in
  // front of the picture. Opened past 90 degrees and seen from the front, the screen is clear.
  at.tilt_y = 0.3f;
  auto laptop = style(clip::DeviceKind::laptop, 60);
  const auto closing = draw(**comp, laptop, at);
  const auto deck = std::ranges::find_if(
      closing.quads.front, [](const draw_list::Shape& f) { return f.fx.x == 5 && f.extra.z == 2; });
  ASSERT_NE(deck, closing.quads.front.end());
  const auto low = screen_point(closing.quads, 0.5f, 0.9f);
  EXPECT_NE(closing.at(low[0], low[1]), green);
  laptop.open = 110;
  at.tilt_y = 0;
  const auto open = draw(**comp, laptop, at);
  EXPECT_TRUE(std::ranges::none_of(open.quads.front,
                                   [](const draw_list::Shape& f) { return f.fx.x == 5; }));
  const auto open_low = screen_point(open.quads, 0.5f, 0.9f);
  EXPECT_EQ(open.at(open_low[0], open_low[1]), green);

  // From behind the tablet's back covers its picture.
  at.tilt_y = 2.6f;
  const auto back = draw(**comp, style(clip::DeviceKind::tablet), at);
  const auto back_mid = screen_point(back.quads, 0.5f, 0.5f);
  EXPECT_NE(back.at(back_mid[0], back_mid[1]), green);
  EXPECT_NE(back.at(back_mid[0], back_mid[1]), back.at(2, 2)) << "the back, not the canvas";
}

}  // namespace
}  // namespace qm_engine::looks
