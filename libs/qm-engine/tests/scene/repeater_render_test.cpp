// A repeater's copies on a rendered frame (lavapipe) against the same rectangles drawn by cairo
// at the output size, each at its own place, turn and opacity.

#include <gtest/gtest.h>

#include <cmath>

#include "compositor/cairo_outline.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace repeater_render_test {

using namespace testing;
constexpr std::uint32_t W = 640, H = 360;

class RepeaterRender : public gpu::testing::LavapipeTest {};

TEST_F(RepeaterRender, CopiesTurnRoundTheLayerAndFade) {
  // A red 60 x 30 px bar centred at (130, 115) with three copies 240 px at 1080p (80 px here)
  // apart, a quarter turn each, fading to 0.4: they walk round three corners of a square.
  Project p = qm_core::model::project::new_project("t");
  p.background = "#000000";
  auto& c = add_shape(p, "#FF0000", 0, ms(0), ms(3000));
  c.transform = {100.0f / W, 100.0f / H, 60.0f / W, 30.0f / H};
  qm_core::model::motion_tools::Repeater r;
  r.copies = 3;
  r.offset_x = 240;
  r.rotation = 90;
  r.end_opacity = 0.4f;
  c.repeater = r;

  struct Bar {
    double cx, cy, turn, alpha;
  };
  const double q = 1.5707963267948966;
  const Bar bars[] = {
      {130, 115, 0, 1}, {210, 115, q, 0.8}, {210, 195, 2 * q, 0.6}, {130, 195, 3 * q, 0.4}};
  const std::vector<qm_core::model::mask::MaskPoint> rect = {
      {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}};
  std::vector<double> want(std::size_t(W) * H, 0);
  for (const Bar& b : bars) {
    const auto cover = compositor::testing::cairo_outline_coverage_in_box(
        rect, W, H, {b.cx - 30, b.cy - 15, 60, 30}, b.turn);
    for (std::size_t i = 0; i < want.size(); ++i)
      want[i] += cover[i] * b.alpha;  // they never overlap
  }

  auto comp = compositor::Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  const auto frame = build_frame_scene(p, ms(1000), W, H);
  (*comp)->render_with_camera(frame.framed_camera, frame.scene);
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE((*comp)->read_rgba(rgba).has_value());
  ASSERT_EQ(rgba.size(), std::size_t(W) * H * 4);
  double red = 0, other = 0, worst = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const double d = std::abs(double(rgba[i * 4]) - want[i]);
    red += d;
    worst = std::max(worst, d);
    other += rgba[i * 4 + 1] + rgba[i * 4 + 2];
  }
  red /= double(want.size());
  RecordProperty("mean_abs_red", std::to_string(red));
  RecordProperty("max_abs_red", std::to_string(worst));
  EXPECT_LT(red, 0.5);
  EXPECT_EQ(other, 0) << "nothing but red";
  // Inside each bar, its own opacity of red (±2).
  for (const Bar& b : bars) {
    SCOPED_TRACE(b.alpha);
    const std::size_t i = std::size_t(std::lround(b.cy)) * W + std::size_t(std::lround(b.cx));
    EXPECT_NEAR(rgba[i * 4], 255 * b.alpha, 2);
  }
  // The turned copies stand upright: 25 px above copy 1's centre lies inside it, but not 25 px
  // above the layer's own.
  EXPECT_GT(rgba[((115 - 25) * W + 210) * 4], 190);
  EXPECT_LT(rgba[((115 - 25) * W + 130) * 4], 3);
}

}  // namespace repeater_render_test
}  // namespace qm_engine::scene
