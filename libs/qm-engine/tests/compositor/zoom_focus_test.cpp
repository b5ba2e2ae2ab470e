// The zoom window at entry, hold and exit of a zoom block and when blocks chain, and the focus
// blur numbers of a clip, worked out by hand from the blocks' and clips' settings.

#include <gtest/gtest.h>

#include <cmath>

#include "looks/focus_pass.hpp"
#include "looks/zoom_window.hpp"

namespace qm_engine::looks {
namespace {

namespace zoom = qm_core::model::zoom;
namespace clip = qm_core::model::clip;
namespace easing = qm_core::model::animation::easing;
using qm_core::Time;

zoom::ZoomBlock block(std::int64_t start_ms, std::int64_t end_ms, float x, float y, float scale,
                      zoom::ZoomMotion motion) {
  zoom::ZoomBlock z;
  z.id = qm_core::ZoomId::random();
  z.range = {Time::from_ms(start_ms), Time::from_ms(end_ms)};
  z.target_x = x;
  z.target_y = y;
  z.strength = scale;
  z.motion = motion;
  return z;
}

void expect_window(ZoomWindow w, float x, float y, float size) {
  EXPECT_NEAR(w.x, x, 1e-4);
  EXPECT_NEAR(w.y, y, 1e-4);
  EXPECT_NEAR(w.w, size, 1e-4);
  EXPECT_EQ(w.w, w.h);
}

// A basic (linear, 0.4 s) zoom of 2 on (0.8, 0.3) from 1 s to 3 s.
TEST(ZoomWindow, EntryHoldAndExit) {
  const zoom::ZoomBlock z = block(1000, 3000, 0.8f, 0.3f, 2, zoom::ZoomMotion::basic);
  const std::vector<zoom::ZoomBlock> blocks{z};
  // k = clamp(target - 1/4, 0, 1/2) / (1/2): 1 across, 0.1 down.
  struct Case {
    std::int64_t ms;
    float size;
  };
  for (const Case c : {Case{500, 1}, Case{1000, 1}, Case{1200, 1 / 1.5f}, Case{1400, 0.5f},
                       Case{2000, 0.5f}, Case{2600, 0.5f}, Case{2800, 1 / 1.5f}}) {
    SCOPED_TRACE(c.ms);
    const ZoomWindow w = zoom_window_at(blocks, Time::from_ms(c.ms), std::nullopt);
    if (c.ms < 1000) {
      expect_window(w, 0, 0, 1);
      continue;
    }
    expect_window(w, 1.0f * (1 - c.size), 0.1f * (1 - c.size), c.size);
  }
  expect_window(zoom_window_at(blocks, Time::from_ms(3000), std::nullopt), 0, 0, 1);
}

TEST(ZoomWindow, NamedCases) {
  // Smooth, scale 2 on the middle, half way up a linear ramp: f = 1.5.
  auto smooth = block(0, 4000, 0.5f, 0.5f, 2, zoom::ZoomMotion::smooth);
  smooth.entry_easing = qm_core::model::animation::Easing(easing::Linear{});
  smooth.entry = 1.0f;
  expect_window(zoom_window_at(std::vector{smooth}, Time::from_ms(500), std::nullopt), 0.16667f,
                0.16667f, 0.66667f);
  // A scale below 1 never pans.
  const auto small = block(0, 4000, 0.9f, 0.9f, 0.5f, zoom::ZoomMotion::cut);
  const auto w = zoom_window_at(std::vector{small}, Time::from_ms(500), std::nullopt);
  EXPECT_NEAR(w.w, 2, 1e-5);
  // A followed cursor replaces the target and the bounds hold the window.
  auto follow = block(0, 4000, 0.5f, 0.5f, 2, zoom::ZoomMotion::cut);
  follow.follow_cursor = true;
  ZoomArea area;
  area.bounds = {0.1f, 0.1f, 0.9f, 0.9f};
  expect_window(
      zoom_window_at(std::vector{follow}, Time::from_ms(500), CursorSample{0.95f, 0.0f}, area),
      0.4f, 0.1f, 0.5f);
  // Targets in the reference area's own pixels.
  auto pixels = block(0, 4000, 1440, 270, 2, zoom::ZoomMotion::cut);
  ZoomArea screen;
  screen.size = {1920, 1080};
  expect_window(zoom_window_at(std::vector{pixels}, Time::from_ms(500), std::nullopt, screen), 0.5f,
                0, 0.5f);
}

TEST(ZoomWindow, ChainedBlocks) {
  // 0.05 s apart; the second is a slide: the first stays zoomed to its end and the second pans
  // from the first target to its own at full zoom.
  const auto first = block(0, 2000, 0.25f, 0.5f, 2, zoom::ZoomMotion::basic);
  auto second = block(2050, 4000, 0.75f, 0.5f, 2, zoom::ZoomMotion::slide);
  const std::vector<zoom::ZoomBlock> blocks{first, second};
  expect_window(zoom_window_at(blocks, Time::from_ms(1990), std::nullopt), 0, 0.25f, 0.5f);
  expect_window(zoom_window_at(blocks, Time::from_ms(2050), std::nullopt), 0, 0.25f, 0.5f);
  // Half way through the slide's 0.6 s ease: the target is at 0.5.
  expect_window(zoom_window_at(blocks, Time::from_ms(2350), std::nullopt), 0.25f, 0.25f, 0.5f);
  expect_window(zoom_window_at(blocks, Time::from_ms(3000), std::nullopt), 0.5f, 0.25f, 0.5f);
  // A cut right after another zoom is at full zoom from its first frame.
  const std::vector<zoom::ZoomBlock> cut{first,
                                         block(2000, 4000, 0.75f, 0.5f, 3, zoom::ZoomMotion::cut)};
  EXPECT_NEAR(zoom_window_at(cut, Time::from_ms(2000), std::nullopt).w, 1 / 3.0f, 1e-5);
}

TEST(ZoomWindow, OwnRampsAreHeldToTheirRange) {
  auto z = block(0, 1000, 0.5f, 0.5f, 2, zoom::ZoomMotion::cinematic);
  EXPECT_FLOAT_EQ(zoom_ramps(z).in, 1.0f);
  z.entry = 0.0f;
  z.exit = 9.0f;
  EXPECT_FLOAT_EQ(zoom_ramps(z).in, 0.05f);
  EXPECT_FLOAT_EQ(zoom_ramps(z).out, 5.0f);
  z.motion = zoom::ZoomMotion::cut;
  EXPECT_FLOAT_EQ(zoom_ramps(z).in, 0);
  EXPECT_FLOAT_EQ(zoom_ramps(z).out, 0);
}

clip::Clip focused(qm_core::model::focus::FocusShape shape) {
  auto c =
      clip::Clip::make(clip::ClipKind::Image, clip::TrackKind::Images, Time{}, Time::from_secs(2));
  qm_core::model::focus::Focus f;
  f.shape = shape;
  f.sharp = 0.2f;
  f.softness = 0.1f;
  f.blur = 24;
  f.angle = 90;
  c.focus = f;
  return c;
}

TEST(FocusPass, ShapesAndStrength) {
  using S = qm_core::model::focus::FocusShape;
  const FocusQuad quad{100, 50, 400, 200, 30, 1.5f, 0, 0};
  const OutputFactors k{2, 2, 0.5f};
  const auto band = focus_pass_at(focused(S::Band), quad, Time::from_ms(100), k);
  ASSERT_TRUE(band);
  EXPECT_FLOAT_EQ(band->inner, 0.1f);
  EXPECT_FLOAT_EQ(band->outer, 0.2f);
  EXPECT_FLOAT_EQ(band->kind, 2);
  EXPECT_FLOAT_EQ(band->strength, 12);
  EXPECT_NEAR(band->angle, 1.5707963, 1e-6);
  EXPECT_EQ(band->area, (std::array<float, 4>{600, 300, 600, 300}));
  EXPECT_NEAR(band->rotation, 0.5235988, 1e-6);

  auto spot = focused(S::Spot);
  spot.focus->spot = qm_core::model::focus::FocusSpot::Wide;
  spot.focus->look = qm_core::model::focus::FocusLook::Bokeh;
  const auto wide = focus_pass_at(spot, quad, Time{}, k);
  ASSERT_TRUE(wide);
  EXPECT_FLOAT_EQ(wide->kind, 1);
  EXPECT_FLOAT_EQ(wide->inner, 0.2f);
  EXPECT_NEAR(wide->outer, 0.3f, 1e-6);
  EXPECT_FLOAT_EQ(wide->look, 1);

  auto fade = focused(S::Fade);
  fade.focus->start = 0.3f;
  fade.focus->end = 0.8f;
  EXPECT_FLOAT_EQ(focus_pass_at(fade, quad, Time{}, k)->outer, 0.8f);
  // Under half a pixel of blur, a lens without a device, no focus at all: no pass.
  EXPECT_FALSE(focus_pass_at(focused(S::Band), quad, Time{}, OutputFactors{1, 1, 0.02f}));
  EXPECT_FALSE(focus_pass_at(focused(S::Lens), quad, Time{}, k));
  EXPECT_FALSE(focus_pass_at(
      clip::Clip::make(clip::ClipKind::Image, clip::TrackKind::Images, Time{}, Time::from_secs(1)),
      quad, Time{}, k));
}

TEST(FocusPass, LensInADeviceBecomesABandAcrossTheTilt) {
  auto c = focused(qm_core::model::focus::FocusShape::Lens);
  c.frame = clip::FrameStyle{};
  c.frame->device = clip::DeviceFrame{};
  const OutputFactors k{1, 1, 1};
  // Untilted: no slope, no pass.
  EXPECT_FALSE(focus_pass_at(c, FocusQuad{0, 0, 400, 300, 0, 1, 0, 0}, Time{}, k));
  // Turned about the vertical axis only: the band runs across x.
  const auto band = tilt_lens(24, 0.2f, FocusQuad{0, 0, 400, 300, 0, 1, 0, 20}, k);
  ASSERT_TRUE(band);
  EXPECT_NEAR(std::abs(band->angle_degrees), 90, 1e-3);
  const float D = 400 * std::sin(20 * 0.017453292f);
  EXPECT_NEAR(band->inner, 0.05f / D, 1e-7);
  EXPECT_NEAR(band->outer, 0.8f / D, 1e-6);
  EXPECT_FLOAT_EQ(band->strength, 72);
  const auto pass = focus_pass_at(c, FocusQuad{0, 0, 400, 300, 0, 1, 0, 20}, Time{}, k);
  ASSERT_TRUE(pass);
  EXPECT_FLOAT_EQ(pass->kind, 2);
  EXPECT_FLOAT_EQ(pass->strength, 72);
}

}  // namespace
}  // namespace qm_engine::looks
