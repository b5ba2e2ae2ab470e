// Drawn masks of drawn clips and of their groups on rendered frames (lavapipe) against the same
// outlines drawn by cairo at the output size, at the owner's own time.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace testing;
namespace mask = qm_core::model::mask;
constexpr std::uint32_t W = 640, H = 360;

// A curved blob of four points with handles, moved right by dx.
std::vector<mask::MaskPoint> blob(float dx) {
  return {{0.35f + dx, 0.15f, -0.2f, 0, 0.2f, 0},
          {0.7f + dx, 0.5f, 0, -0.2f, 0, 0.2f},
          {0.35f + dx, 0.85f, 0.2f, 0, -0.2f, 0},
          {0.05f + dx, 0.5f, 0, 0.25f, 0, -0.25f}};
}

std::vector<std::uint8_t> cairo_mask(const std::vector<mask::MaskPoint>& p) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
  cairo_t* cr = cairo_create(s);
  cairo_move_to(cr, p[0].x * W, p[0].y * H);
  for (std::size_t i = 1; i <= p.size(); ++i) {
    const auto& a = p[i - 1];
    const auto& b = p[i % p.size()];
    cairo_curve_to(cr, (a.x + a.out_x) * W, (a.y + a.out_y) * H, (b.x + b.in_x) * W,
                   (b.y + b.in_y) * H, b.x * W, b.y * H);
  }
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_surface_flush(s);
  std::vector<std::uint8_t> out(W * H);
  const int stride = cairo_image_surface_get_stride(s);
  for (std::uint32_t y = 0; y < H; ++y)
    std::copy_n(cairo_image_surface_get_data(s) + y * stride, W, out.begin() + y * W);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}

double mean_abs_red(const std::vector<std::uint8_t>& rgba, const std::vector<std::uint8_t>& want) {
  double sum = 0;
  for (std::size_t i = 0; i < want.size(); ++i) sum += std::abs(int(rgba[i * 4]) - int(want[i]));
  return sum / double(want.size());
}

class DrawnMaskRender : public gpu::testing::LavapipeTest {};

TEST_F(DrawnMaskRender, ShapeIsCutByItsOwnMask) {
  auto comp = compositor::Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  Project p = qm_core::model::project::new_project("t");
  p.background = "#000000";
  auto& c = add_shape(p, "#FFFFFF", 0, ms(0), ms(3000));
  c.transform.x = c.transform.y = 0;
  c.transform.width = c.transform.height = 1;
  mask::LayerMask m;
  m.points = blob(0.1f);
  c.masks = {m};
  const auto frame = build_frame_scene(p, ms(500), W, H);
  (*comp)->render_with_camera(frame.framed_camera, frame.scene);
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE((*comp)->read_rgba(rgba).has_value());
  const double diff = mean_abs_red(rgba, cairo_mask(blob(0.1f)));
  RecordProperty("mean_abs_red", std::to_string(diff));
  EXPECT_LT(diff, 2.0);
  EXPECT_GT(rgba[(180 * W + 320) * 4], 250);
  EXPECT_LT(rgba[(20 * W + 620) * 4], 5);
}

TEST_F(DrawnMaskRender, GroupIsCutByItsDrawnMaskAtTheGroupsTime) {
  auto comp = compositor::Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  Project p = qm_core::model::project::new_project("t");
  p.background = "#000000";
  // Two white halves of one group, the first starting at 0.5 s; the mask slides over 2 s of
  // group time.
  mask::LayerMask m;
  m.keys = {{ms(0), blob(0)}, {ms(2000), blob(0.2f)}};
  const auto g = qm_core::GroupId::random();
  for (int i = 0; i < 2; ++i) {
    auto& c = add_shape(p, "#FFFFFF", 0, ms(500 + 250 * i), ms(3000));
    c.transform.x = 0.5f * float(i);
    c.transform.y = 0;
    c.transform.width = 0.5f;
    c.transform.height = 1;
    c.group = clip::ClipGroup{};
    c.group->id = g;
    c.group_drawn_masks = {clip::GroupDrawnMasks{g, {m}}};
  }
  // At 1.5 s the group is 1 s in: the outline is halfway between its keys.
  const auto frame = build_frame_scene(p, ms(1500), W, H);
  ASSERT_EQ(frame.scene.ramps.size(), 1u) << "one ramp for the whole group";
  (*comp)->render_with_camera(frame.framed_camera, frame.scene);
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE((*comp)->read_rgba(rgba).has_value());
  const double diff = mean_abs_red(rgba, cairo_mask(blob(0.1f)));
  RecordProperty("mean_abs_red", std::to_string(diff));
  EXPECT_LT(diff, 2.0);
  // Inside the outline both halves show; outside, the black background.
  EXPECT_GT(rgba[(180 * W + 290) * 4], 250);
  EXPECT_GT(rgba[(180 * W + 340) * 4], 250);
  EXPECT_LT(rgba[(180 * W + 20) * 4], 5);
  EXPECT_LT(rgba[(20 * W + 620) * 4], 5);
}

}  // namespace
}  // namespace qm_engine::scene
