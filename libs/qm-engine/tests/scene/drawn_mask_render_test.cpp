// Drawn masks of drawn clips and of their groups on rendered frames (lavapipe) against the same
// outlines drawn by cairo at the output size, at the owner's own time.

#include <gtest/gtest.h>

#include <cmath>

#include "compositor/cairo_outline.hpp"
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
  return compositor::testing::cairo_outline_coverage(p, W, H);
}

double mean_abs_red(const std::vector<std::uint8_t>& rgba, const std::vector<std::uint8_t>& want) {
  double sum = 0;
  for (std::size_t i = 0; i < want.size(); ++i) sum += std::abs(int(rgba[i * 4]) - int(want[i]));
  return sum / double(want.size());
}

class DrawnMaskRender : public gpu::testing::LavapipeTest {
 protected:
  // The frame's RGBA bytes, and how far its red channel is from cairo's drawing of `outline`.
  double render_against(const Project& p, Time t, const std::vector<mask::MaskPoint>& outline) {
    auto comp = compositor::Compositor::open(W, H);
    EXPECT_TRUE(comp.has_value()) << comp.error().text;
    if (!comp) return 1e9;
    frame = build_frame_scene(p, t, W, H);
    (*comp)->render_with_camera(frame.framed_camera, frame.scene);
    EXPECT_TRUE((*comp)->read_rgba(rgba).has_value());
    if (rgba.size() != std::size_t(W) * H * 4) return 1e9;
    const double diff = mean_abs_red(rgba, cairo_mask(outline));
    RecordProperty("mean_abs_red", std::to_string(diff));
    return diff;
  }
  FrameScene frame;
  std::vector<std::uint8_t> rgba;
};

TEST_F(DrawnMaskRender, ShapeIsCutByItsOwnMask) {
  Project p = qm_core::model::project::new_project("t");
  p.background = "#000000";
  auto& c = add_shape(p, "#FFFFFF", 0, ms(0), ms(3000));
  c.transform.x = c.transform.y = 0;
  c.transform.width = c.transform.height = 1;
  mask::LayerMask m;
  m.points = blob(0.1f);
  c.masks = {m};
  EXPECT_LT(render_against(p, ms(500), blob(0.1f)), 2.0);
  EXPECT_GT(rgba[(180 * W + 320) * 4], 250);
  EXPECT_LT(rgba[(20 * W + 620) * 4], 5);
}

TEST_F(DrawnMaskRender, GroupIsCutByItsDrawnMaskAtTheGroupsTime) {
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
  EXPECT_LT(render_against(p, ms(1500), blob(0.1f)), 2.0);
  ASSERT_EQ(frame.scene.ramps.size(), 1u) << "one ramp for the whole group";
  // Inside the outline both halves show; outside, the black background.
  EXPECT_GT(rgba[(180 * W + 290) * 4], 250);
  EXPECT_GT(rgba[(180 * W + 340) * 4], 250);
  EXPECT_LT(rgba[(180 * W + 20) * 4], 5);
  EXPECT_LT(rgba[(20 * W + 620) * 4], 5);
}

}  // namespace
}  // namespace qm_engine::scene
