// Group motions and parents on a rendered frame (lavapipe) against the same rectangles drawn
// by cairo, each placed through cairo's own matrix stack from the motion's description (turn
// and scale about the group's middle, then the move; a child carried by its parent's moves).

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "qm/engine/scene/transition_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace group_motion_render_test {

using namespace testing;
using qm_core::model::animation::AnimProp;
constexpr std::uint32_t W = 320, H = 180;
constexpr double kPi = 3.14159265358979323846;

class GroupMotionRender : public gpu::testing::LavapipeTest {};

qm_core::model::animation::Keyframe key(AnimProp p, std::int64_t us, float v) {
  qm_core::model::animation::Keyframe k;
  k.property = p;
  k.time = Time{us};
  k.value = v;
  k.easing = qm_core::model::animation::Easing(qm_core::model::animation::easing::Linear{});
  return k;
}

clip::Clip& bar(Project& p, double x, double y, double w, double h) {
  auto& c = add_shape(p, "#FF0000", 0, ms(0), ms(3000));
  c.transform = {float(x / W), float(y / H), float(w / W), float(h / H)};
  return c;
}

// Puts the clip into the group `id` moving by `motion`.
void in_group(clip::Clip& c, const qm_core::GroupId& id, const char* name,
              clip::GroupMotion motion) {
  clip::ClipGroup g;
  g.id = id;
  g.name = name;
  c.group = g;
  motion.group = id;
  c.group_motions = {motion};
}

// One rectangle (x, y, w, h in px before any placement) filled through the placement `place`
// sets on the cairo context, times `alpha`, added into `into`.
template <class Place>
void cairo_rect(std::vector<double>& into, std::array<double, 4> r, double alpha, Place place) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, int(W), int(H));
  cairo_t* cr = cairo_create(s);
  place(cr);
  cairo_rectangle(cr, r[0], r[1], r[2], r[3]);
  cairo_fill(cr);
  cairo_surface_flush(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x)
      into[std::size_t(y) * W + x] += data[std::size_t(y) * std::size_t(stride) + x] * alpha;
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

TEST_F(GroupMotionRender, GroupsTurnScaleMoveAndFadeTheirLayersAndChildrenFollowParents) {
  Project p = qm_core::model::project::new_project("t");
  p.background = "#000000";
  const auto group = *qm_core::GroupId::parse("6f1c2d3e-4a5b-4c6d-8e7f-101112131415");

  // Two bars in one group; the group turns 30 degrees, grows by half about the middle of its
  // bars, (100, 90) px, moves 0.1 of the width (32 px) across and fades to 0.8.
  clip::GroupMotion m;
  m.rotation = 30;
  m.scale = 1.5f;
  m.x = 0.1f;
  m.opacity = 0.8f;
  for (const auto& r :
       {std::array<double, 4>{40, 70, 40, 20}, std::array<double, 4>{120, 90, 40, 20}}) {
    in_group(bar(p, r[0], r[1], r[2], r[3]), group, "Pair", m);
  }
  // A parent bar keyed to move 0.1 across and turn 90 degrees over two seconds, and a child
  // that follows it: at 1 s the parent has moved 16 px and turned 45 degrees about its centre,
  // and the child has swung with it round that centre.
  auto& parent = bar(p, 240, 20, 30, 20);
  parent.keyframes = {key(AnimProp::X, 0, 240.0f / W), key(AnimProp::X, 2'000'000, 272.0f / W),
                      key(AnimProp::Rotation, 0, 0), key(AnimProp::Rotation, 2'000'000, 90)};
  const auto parent_id = parent.id;
  auto& child = bar(p, 250, 80, 20, 10);
  child.parent = parent_id;

  std::vector<double> want(std::size_t(W) * H, 0);
  for (const auto& r :
       {std::array<double, 4>{40, 70, 40, 20}, std::array<double, 4>{120, 90, 40, 20}})
    cairo_rect(want, r, 0.8, [](cairo_t* cr) {
      cairo_translate(cr, 32, 0);
      cairo_translate(cr, 100, 90);
      cairo_rotate(cr, 30 * kPi / 180);
      cairo_scale(cr, 1.5, 1.5);
      cairo_translate(cr, -100, -90);
    });
  cairo_rect(want, {240, 20, 30, 20}, 1, [](cairo_t* cr) {
    cairo_translate(cr, 16, 0);
    cairo_translate(cr, 255, 30);
    cairo_rotate(cr, kPi / 4);
    cairo_translate(cr, -255, -30);
  });
  cairo_rect(want, {250, 80, 20, 10}, 1, [](cairo_t* cr) {
    cairo_translate(cr, 16, 0);
    cairo_translate(cr, 255, 30);
    cairo_rotate(cr, kPi / 4);
    cairo_translate(cr, -255, -30);
  });

  auto comp = compositor::Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  const auto dir = compositor::testing::work_dir();  // the frames stay there to be looked at
  int shot = 0;
  auto diff = [&](const FrameScene& frame, double& mean, double& other) {
    (*comp)->render_with_camera(frame.framed_camera, frame.scene);
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE((*comp)->read_rgba(rgba).has_value());
    ASSERT_EQ(rgba.size(), std::size_t(W) * H * 4);
    mean = other = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      mean += std::abs(double(rgba[i * 4]) - want[i]);
      other += rgba[i * 4 + 1] + rgba[i * 4 + 2];
    }
    mean /= double(want.size());
    std::ofstream(dir / ("frame" + std::to_string(shot++) + ".rgba"), std::ios::binary)
        .write(reinterpret_cast<const char*>(rgba.data()), std::streamsize(rgba.size()));
  };
  // Through the scene's own entry and through the transition-aware one the frame road takes.
  double mean = 0, other = 0;
  diff(build_frame_scene(p, ms(1000), W, H), mean, other);
  RecordProperty("mean_abs_red", std::to_string(mean));
  EXPECT_LT(mean, 0.6);
  EXPECT_EQ(other, 0) << "nothing but red";
  diff(transitions::scene_at(p, ms(1000), W, H), mean, other);
  EXPECT_LT(mean, 0.6);

  // Without the motion and the parent the same frame is far from the reference: the check
  // sees the placement.
  for (auto& c : p.timeline.clips) {
    c.group_motions.clear();
    c.parent.reset();
  }
  diff(build_frame_scene(p, ms(1000), W, H), mean, other);
  EXPECT_GT(mean, 5);

  // A group's window that follows the group moves with it: a bar (40–280 px across) seen
  // through a window over 40–120 px, the group moved 80 px right, shows at 120–200 px; a window
  // that stays put shows nothing of the moved bar.
  for (const bool follow : {true, false}) {
    SCOPED_TRACE(follow);
    Project q = qm_core::model::project::new_project("t");
    q.background = "#000000";
    auto& c = bar(q, 40, 80, 240, 20);
    clip::GroupMotion moved;
    moved.x = 0.25f;
    in_group(c, group, "Window", moved);
    clip::GroupMask window;
    window.group = group;
    window.x = 40.0f / W;
    window.y = 0;
    window.width = 80.0f / W;
    window.height = 1;
    window.follow = follow;
    c.group_masks = {window};
    const auto frame = build_frame_scene(q, ms(1000), W, H);
    (*comp)->render_with_camera(frame.framed_camera, frame.scene);
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE((*comp)->read_rgba(rgba).has_value());
    std::size_t in = 0, out = 0;
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x)
        if (rgba[(std::size_t(y) * W + x) * 4] > 128)
          ++(x >= 120 && x < 200 && y >= 80 && y < 100 ? in : out);
    EXPECT_EQ(out, 0u);
    EXPECT_NEAR(double(in), follow ? 80 * 20 : 0, 80);
  }
}

// Footage moves with its group and its parent as drawn things do: the boxes the frame reports
// for two videos, worked out by hand.
TEST(GroupMotionBoxes, VideosMoveWithTheirGroupAndTheirParent) {
  Project p = qm_core::model::project::new_project("t");
  const auto& m = add_media(p, "/media/a.mp4", W, H, ms(3000));
  const auto group = *qm_core::GroupId::parse("6f1c2d3e-4a5b-4c6d-8e7f-101112131416");
  // In a group turned 30 degrees, grown by half about its middle (0.5, 0.5) and moved 0.1
  // across: the box (0.25, 0.25, 0.5, 0.5) becomes (0.225, 0.125, 0.75, 0.75), turned 30.
  auto& grouped = add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(3000));
  grouped.transform = {0.25f, 0.25f, 0.5f, 0.5f};
  clip::GroupMotion motion;
  motion.rotation = 30;
  motion.scale = 1.5f;
  motion.x = 0.1f;
  in_group(grouped, group, "Footage", motion);
  const auto grouped_id = grouped.id;
  // Following a shape keyed to move 0.2 down over two seconds: at 1 s, 0.1 lower.
  auto& parent = bar(p, 0, 0, 32, 18);
  parent.keyframes = {key(AnimProp::Y, 0, 0), key(AnimProp::Y, 2'000'000, 0.2f)};
  const auto parent_id = parent.id;
  auto& child = add_video(p, m, clip::TrackKind::Broll, 1, ms(0), ms(3000));
  child.transform = {0.6f, 0.1f, 0.2f, 0.2f};
  child.parent = parent_id;
  const auto child_id = child.id;

  const auto frame = build_frame_scene(p, ms(1000), W, H);
  auto box_of = [&](const ClipId& id) {
    const auto it = std::ranges::find(frame.clip_boxes, id, &ClipBox::clip);
    EXPECT_NE(it, frame.clip_boxes.end());
    return it == frame.clip_boxes.end() ? ClipBox{} : *it;
  };
  struct Want {
    ClipId clip;
    std::array<float, 4> rect;
    float rotation;
  };
  for (const Want& w : {Want{grouped_id, {0.225f, 0.125f, 0.75f, 0.75f}, 30},
                        Want{child_id, {0.6f, 0.2f, 0.2f, 0.2f}, 0}}) {
    const ClipBox b = box_of(w.clip);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(b.rect[i], w.rect[i], 1e-5) << i;
    EXPECT_NEAR(b.rotation, w.rotation, 1e-4);
  }
}

}  // namespace group_motion_render_test
}  // namespace qm_engine::scene
