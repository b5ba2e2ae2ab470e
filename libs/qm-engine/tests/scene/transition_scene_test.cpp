// How a transition's two sides are merged into one draw list, and when a covering clip is
// drawn over the rest (no device: the built lists themselves).

#include <gtest/gtest.h>

#include <algorithm>

#include "qm/engine/scene/transition_scene.hpp"
#include "scene/project_fixture.hpp"
#include "scene/transition_scene.hpp"

namespace qm_engine::transitions {
namespace transition_scene_test {

using namespace qm_engine::scene::testing;
using clip::TrackKind;
using clip::TransitionKind;
using draw_list::SceneKind;
constexpr std::uint32_t W = 640, H = 360;

clip::ClipTransition look(TransitionKind kind) {
  clip::ClipTransition t;
  t.kind = kind;
  t.duration = ms(1000);
  return t;
}

struct Cut {
  Project p = qm_core::model::project::new_project("t");
  ClipId a, b;
};
// Two 2 s clips of 2 s files meeting at 2 s with a 1 s transition of `kind`.
Cut cut(TransitionKind kind) {
  Cut out;
  const auto ma = add_media(out.p, "/a.mkv", W, H, ms(2000));  // copies: the list grows
  const auto mb = add_media(out.p, "/b.mkv", W, H, ms(2000));
  out.a = add_video(out.p, ma, TrackKind::Screen, 0, ms(0), ms(2000)).id;
  auto& b = add_video(out.p, mb, TrackKind::Screen, 0, ms(2000), ms(2000));
  b.transition_in = look(kind);
  out.b = b.id;
  return out;
}

std::size_t count(const draw_list::Scene& s, SceneKind k) {
  return std::size_t(std::ranges::count(s.order, std::uint8_t(k)));
}

TEST(TransitionScene, SidesHoldTheirEdgeFramesWithoutMediaPastThem) {
  auto [p, a, b] = cut(TransitionKind::dissolve);
  struct Row {
    std::int64_t t, outgoing_us, incoming_us;
  };
  // The outgoing file ends at 2 s: held 34 ms before it. The incoming starts at 0: held there.
  for (const Row r :
       {Row{1600000, 1600000, 0}, Row{2000000, 1966000, 0}, Row{2200000, 1966000, 200000}}) {
    const auto f = scene_at(p, Time::from_us(r.t), W, H);
    ASSERT_TRUE(f.focus_request) << r.t;
    ASSERT_EQ(f.media_requests.size(), 1u) << r.t;
    // Not new-on-top: the outgoing picture is laid over the incoming framed video.
    EXPECT_EQ(f.focus_request->clip, b);
    EXPECT_EQ(f.focus_request->source_time.us, r.incoming_us) << r.t;
    EXPECT_EQ(f.media_requests[0].clip, a);
    EXPECT_EQ(f.media_requests[0].source_time.us, r.outgoing_us) << r.t;
    // Right above the base picture: after its overlay step, or first when it has none.
    const auto overlay = std::ranges::find(f.scene.order, std::uint8_t(SceneKind::CameraOverlay));
    const auto video = overlay == f.scene.order.end() ? f.scene.order.begin() : overlay + 1;
    ASSERT_NE(video, f.scene.order.end());
    EXPECT_EQ(*video, std::uint8_t(SceneKind::Video));
    EXPECT_EQ(f.lane_owners.size(), f.scene.order.size());
  }
}

TEST(TransitionScene, PerLookItems) {
  struct Row {
    TransitionKind kind;
    std::int64_t t;
    std::size_t videos, quads, color_layers;
  };
  const Row rows[] = {
      {TransitionKind::dissolve, 2000000, 1, 0, 0},
      {TransitionKind::dip_black, 1800000, 1, 1, 0},  // the top picture while p < 0.5
      {TransitionKind::dip_white, 2200000, 0, 1, 0},  // then only the dip over the base
      {TransitionKind::film_burn, 2000000, 1, 0, 1},  // mask and exactly one film look
      {TransitionKind::ink, 2000000, 1, 0, 1},
  };
  for (const Row& r : rows) {
    auto [p, a, b] = cut(r.kind);
    const auto f = scene_at(p, Time::from_us(r.t), W, H);
    EXPECT_EQ(count(f.scene, SceneKind::Video), r.videos) << int(r.kind);
    EXPECT_EQ(f.scene.videos.size(), r.videos) << int(r.kind);
    EXPECT_EQ(count(f.scene, SceneKind::Quad), r.quads) << int(r.kind);
    EXPECT_EQ(count(f.scene, SceneKind::ColorLayer), r.color_layers) << int(r.kind);
    EXPECT_EQ(f.scene.color_layers.size(), r.color_layers) << int(r.kind);
  }
  // dip_black at its middle covers the frame in opaque black.
  auto [p, a, b] = cut(TransitionKind::dip_black);
  const auto f = scene_at(p, ms(2000), W, H);
  ASSERT_EQ(f.scene.quads.size(), 1u);
  EXPECT_FLOAT_EQ(f.scene.quads[0].fill.w, 1.0f);
  EXPECT_FLOAT_EQ(f.scene.quads[0].fill.x, 0.0f);
}

TEST(TransitionScene, PushMovesBothPicturesByWholeWidths) {
  auto [p, a, b] = cut(TransitionKind::push_left);
  const auto plain = scene::build_frame_scene(p, ms(1500), W, H);
  for (const auto& [t, progress] : {std::pair{1500000, 0.0f}, {2000000, 0.5f}}) {
    const auto f = scene_at(p, Time::from_us(t), W, H);
    ASSERT_EQ(f.scene.videos.size(), 1u);
    EXPECT_NEAR(f.scene.videos[0].frame.x, plain.framed_camera.frame.x - 2 * progress, 1e-5);
    EXPECT_NEAR(f.framed_camera.frame.x, plain.framed_camera.frame.x + 2 * (1 - progress), 1e-5);
  }
}

TEST(TransitionScene, LaterLanesStayAboveTheTopPicture) {
  // B-roll clips meeting on lane 0 with a shape above them on its own later lane.
  Project p = qm_core::model::project::new_project("t");
  auto& m = add_media(p, "/a.mkv", 320, 180, ms(5000));
  add_video(p, m, TrackKind::Broll, 0, ms(0), ms(2000));
  auto& b = add_video(p, m, TrackKind::Broll, 0, ms(2000), ms(2000));
  b.transition_in = look(TransitionKind::slide_left);
  add_shape(p, "#FF0000", 0, ms(0), ms(4000));
  const auto f = scene_at(p, ms(2000), W, H);
  const scene::LaneKey shape_lane{TrackKind::Shapes, 0};
  std::optional<std::size_t> last_video, first_shape;
  for (std::size_t i = 0; i < f.scene.order.size(); ++i) {
    if (f.scene.order[i] == std::uint8_t(SceneKind::Video)) last_video = i;
    if (!first_shape && f.lane_owners[i] == shape_lane) first_shape = i;
  }
  ASSERT_TRUE(last_video && first_shape);
  EXPECT_LT(*last_video, *first_shape);
  EXPECT_EQ(f.scene.videos.size(), f.media_requests.size());
}

TEST(CoveringClip, WhenItApplies) {
  struct Row {
    const char* what;
    float opacity;
    bool second, media_known, applies;
  };
  const Row rows[] = {
      {"single clip", 0.5f, false, true, false},
      {"opaque cover", 1.0f, true, true, false},
      {"see-through cover", 0.5f, true, true, true},
      {"unknown media", 0.5f, true, false, false},
  };
  for (const Row& r : rows) {
    Project p = qm_core::model::project::new_project("t");
    auto& m = add_media(p, "/a.mkv", W, H, ms(5000));
    if (r.second) add_video(p, m, TrackKind::Screen, 0, ms(0), ms(4000));
    auto& top = add_video(p, m, TrackKind::Screen, 1, ms(0), ms(4000));
    top.transform.opacity = r.opacity;
    if (!r.media_known) top.media_id = qm_core::MediaId::random();
    const auto f = covering_clip_scene(p, ms(1000), W, H);
    EXPECT_EQ(f.has_value(), r.applies) << r.what;
    if (!f) continue;
    // The rest draws its framed video; the cover goes over it as a plane of its own.
    ASSERT_EQ(f->media_requests.size(), 1u);
    EXPECT_EQ(f->media_requests[0].clip, top.id);
    EXPECT_TRUE(f->focus_request);
    EXPECT_NEAR(f->scene.videos[0].look.y, 0.5f, 1e-5);
  }
}

TEST(CoveringClip, TransitionOnItsOwnLaneGoesTheTransitionRoad) {
  auto [p, a, b] = cut(TransitionKind::dissolve);
  // An opaque b-roll over the cut: the transition runs below it, so it covers.
  auto& m = p.media.front();
  auto& top = add_video(p, m, TrackKind::Broll, 0, ms(0), ms(4000));
  EXPECT_TRUE(covering_clip_scene(p, ms(2000), W, H));
  // The cut's own clips carry the transition: the covering case does not take it.
  p.timeline.clips.pop_back();
  (void)top;
  EXPECT_FALSE(covering_clip_scene(p, ms(2000), W, H));
}

}  // namespace transition_scene_test
}  // namespace qm_engine::transitions
