// Drawn masks of drawn clips and of their groups on rendered frames (lavapipe) against the same
// outlines drawn by cairo at the output size, at the owner's own time.

#include <gtest/gtest.h>

#include <algorithm>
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

// A small diamond in a box's own fractions, off its centre.
std::vector<mask::MaskPoint> diamond() {
  return {{0.55f, 0.1f, 0, 0, 0, 0},
          {0.9f, 0.45f, 0, 0, 0, 0},
          {0.55f, 0.8f, 0, 0, 0, 0},
          {0.2f, 0.45f, 0, 0, 0, 0}};
}

TEST_F(DrawnMaskRender, ClipWithItsOwnMasksInAMaskedGroupShowsWhereBothLetIt) {
  // Three white clips of one group side by side, the middle one with drawn masks of its own;
  // the group's mask is a blob over the middle of the frame. The side clips show the group's
  // mask alone; the middle one only where the group's mask and its own both cover.
  struct Row {
    const char* name;
    float turn;  // degrees, the middle clip's
    bool sides;  // the side clips are there
  };
  const std::vector<Row> rows = {{"upright, between two other clips of its group", 0, true},
                                 {"turned by 30 degrees", 30, false}};
  const auto g = qm_core::GroupId::random();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Project p = qm_core::model::project::new_project("t");
    p.background = "#000000";
    mask::LayerMask group_mask;
    group_mask.points = blob(0.15f);
    auto add = [&](float x, float w) -> clip::Clip& {
      auto& c = add_shape(p, "#FFFFFF", 0, ms(0), ms(3000));
      c.transform.x = x;
      c.transform.y = 0;
      c.transform.width = w;
      c.transform.height = 1;
      c.group = clip::ClipGroup{};
      c.group->id = g;
      c.group_drawn_masks = {clip::GroupDrawnMasks{g, {group_mask}}};
      return c;
    };
    if (r.sides) add(0, 0.25f);
    auto& middle = add(0.25f, 0.5f);
    mask::LayerMask own;
    own.points = diamond();
    middle.masks = {own};
    middle.transform.rotation = r.turn;
    if (r.sides) add(0.75f, 0.25f);

    // The middle clip's box is 320 x 360 px round the frame's centre.
    const auto group_cover = cairo_mask(blob(0.15f));
    const auto own_cover = compositor::testing::cairo_outline_coverage_in_box(
        diamond(), W, H, {160, 0, 320, 360}, r.turn * 0.017453292f);
    std::vector<std::uint8_t> want(group_cover.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      const std::size_t x = i % W;
      const bool in_middle = !r.sides || (x >= 160 && x < 480);
      const unsigned mine = in_middle ? own_cover[i] : 255u;
      want[i] = std::uint8_t((group_cover[i] * mine + 127) / 255);
    }
    auto comp = compositor::Compositor::open(W, H);
    ASSERT_TRUE(comp.has_value()) << comp.error().text;
    frame = build_frame_scene(p, ms(500), W, H);
    ASSERT_EQ(frame.scene.ramps.size(), r.sides ? 3u : 1u)
        << "the side clips' group ramps and the middle clip's own";
    (*comp)->render_with_camera(frame.framed_camera, frame.scene);
    ASSERT_TRUE((*comp)->read_rgba(rgba).has_value());
    ASSERT_EQ(rgba.size(), std::size_t(W) * H * 4);
    const double diff = mean_abs_red(rgba, want);
    RecordProperty(r.sides ? "mean_abs_red_upright" : "mean_abs_red_turned", std::to_string(diff));
    EXPECT_LT(diff, 2.0);
    // Where both cover the clip shows fully; where only one does, not at all (away from the
    // edges, which the mask pictures' own resolution softens by a pixel or so).
    auto solid = [&](const std::vector<std::uint8_t>& cover, std::size_t i, std::uint8_t v) {
      const int x0 = int(i % W), y0 = int(i / W);
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int x = x0 + dx, y = y0 + dy;
          if (x < 0 || y < 0 || x >= int(W) || y >= int(H) || cover[std::size_t(y) * W + x] != v)
            return false;
        }
      return true;
    };
    int both = 0, one = 0, wrong = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const std::size_t x = i % W;
      if (r.sides && (x < 162 || x >= 478)) continue;
      if (solid(group_cover, i, 255) && solid(own_cover, i, 255)) {
        ++both;
        wrong += rgba[i * 4] <= 250;
      } else if ((solid(group_cover, i, 255) && solid(own_cover, i, 0)) ||
                 (solid(group_cover, i, 0) && solid(own_cover, i, 255))) {
        ++one;
        wrong += rgba[i * 4] >= 5;
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(both, 2000);
    EXPECT_GT(one, 2000);
  }
}

}  // namespace
}  // namespace qm_engine::scene
