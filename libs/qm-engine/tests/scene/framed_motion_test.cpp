// Motion blur of the framed video: its move across the shutter, from the clip's or the
// project's setting or from a zoom block that blurs.

#include <gtest/gtest.h>

#include <functional>

#include "looks/zoom_window.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace testing;
namespace animation = qm_core::model::animation;
namespace zoom = qm_core::model::zoom;

// A recording sliding right by half the canvas over its first second, at 30 fps.
Project sliding() {
  Project p = qm_core::model::project::new_project("t");
  p.frame_rate = 30;
  auto& c = add_video(p, add_media(p, "/x/a.mp4", 1920, 1080, ms(5000)), clip::TrackKind::Screen, 0,
                      ms(0), ms(2000));
  const animation::Easing linear{animation::easing::Linear{}};
  c.keyframes = {{animation::AnimProp::X, ms(0), 0, linear},
                 {animation::AnimProp::X, ms(1000), 0.5f, linear}};
  return p;
}

zoom::ZoomBlock zoom_block(zoom::ZoomMotion motion, std::optional<bool> blur) {
  zoom::ZoomBlock z;
  z.range = {ms(0), ms(1000)};
  z.strength = 2;
  z.motion = motion;
  z.blur = blur;
  return z;
}

TEST(FramedMotion, MoveAcrossTheShutter) {
  struct Row {
    const char* name;
    std::function<void(Project&)> change;
    float move_x;  // px at 640 wide
  };
  // Half a canvas a second is 320 px a second.
  const Row rows[] = {
      {"no motion blur anywhere", [](Project&) {}, 0},
      {"the clip's 180 degree shutter",
       [](Project& p) { p.timeline.clips[0].motion_blur = clip::ClipMotionBlur{true, 180}; },
       320 * 0.016666f},
      {"the project's 360 degree default",
       [](Project& p) { p.presentation.motion_blur = {true, 360, true}; }, 320 * 0.033333f},
      {"the clip switched off, a blurring zoom running",
       [](Project& p) {
         p.timeline.clips[0].motion_blur = clip::ClipMotionBlur{false, 180};
         p.timeline.zooms = {zoom_block(zoom::ZoomMotion::cinematic, std::nullopt)};
       },
       320 * 0.008333f},
      {"a zoom whose blur is off",
       [](Project& p) { p.timeline.zooms = {zoom_block(zoom::ZoomMotion::cinematic, false)}; }, 0},
      {"a smooth zoom does not blur of itself",
       [](Project& p) { p.timeline.zooms = {zoom_block(zoom::ZoomMotion::smooth, std::nullopt)}; },
       0},
      {"a smooth zoom asked to blur",
       [](Project& p) { p.timeline.zooms = {zoom_block(zoom::ZoomMotion::smooth, true)}; },
       320 * 0.008333f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Project p = sliding();
    r.change(p);
    const auto f = build_frame_scene(p, ms(500), 640, 360);
    EXPECT_NEAR(f.framed_camera.motion.x, r.move_x, 0.01f);
    EXPECT_NEAR(f.framed_camera.motion.y, 0, 1e-4f);
    EXPECT_NEAR(f.framed_camera.motion.w, 0, 1e-4f);
  }
}

TEST(FramedMotion, NoMotionPastTheLastKey) {
  Project p = sliding();
  p.timeline.clips[0].motion_blur = clip::ClipMotionBlur{true, 180};
  EXPECT_EQ(build_frame_scene(p, ms(1500), 640, 360).framed_camera.motion, draw_list::Vec4{});
}

// A still recording under a blurring zoom that is moving in: the picture's window changes across
// the shutter (the view's move), or, when the clip zooms its whole frame, the frame grows.
TEST(FramedMotion, AZoomMovingInBlursByItsOwnMove) {
  zoom::ZoomBlock z = zoom_block(zoom::ZoomMotion::cinematic, std::nullopt);
  z.range = {ms(0), ms(3000)};
  z.target_x = 0.3f;
  z.target_y = 0.6f;
  z.entry = 1.0f;
  const std::int64_t half = 250000 / 30 / 2;  // a zoom block's shutter at 30 fps, halved
  const std::vector<zoom::ZoomBlock> blocks{z};
  const auto w0 = looks::zoom_window_at(blocks, Time{500000 - half}, std::nullopt);
  const auto w1 = looks::zoom_window_at(blocks, Time{500000 + half}, std::nullopt);
  ASSERT_LT(w1.w, w0.w) << "the window shrinks while zooming in";
  for (const bool whole_frame : {false, true}) {
    SCOPED_TRACE(whole_frame ? "whole frame" : "view");
    Project p = qm_core::model::project::new_project("t");
    p.frame_rate = 30;
    add_video(p, add_media(p, "/x/a.mp4", 1920, 1080, ms(5000)), clip::TrackKind::Screen, 0, ms(0),
              ms(2000))
        .zoom_whole_frame = whole_frame;
    p.timeline.zooms = {z};
    const auto cam = build_frame_scene(p, ms(500), 640, 360).framed_camera;
    if (whole_frame) {
      EXPECT_EQ(cam.view_motion, draw_list::Vec4{});
      EXPECT_NEAR(cam.motion.w, w0.w / w1.w - 1, 1e-4f);
    } else {
      EXPECT_NEAR(cam.view_motion.x, w1.x - w0.x, 1e-5f);
      EXPECT_NEAR(cam.view_motion.y, w1.y - w0.y, 1e-5f);
      EXPECT_NEAR(cam.view_motion.z, w1.w - w0.w, 1e-5f);
      EXPECT_NEAR(cam.view_motion.w, w1.h - w0.h, 1e-5f);
      EXPECT_EQ(cam.motion, draw_list::Vec4{});
    }
  }
}

}  // namespace
}  // namespace qm_engine::scene
