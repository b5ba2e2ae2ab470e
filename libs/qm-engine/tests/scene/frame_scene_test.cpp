// The frame scene builder without a device: what a project at one time becomes in the draw
// list, as one table of projects and the facts each must show.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "qm/engine/layers/colors.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "qm/engine/scene/render_override.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace testing;
using compositor::SceneKind;

std::uint8_t k(SceneKind kind) { return std::uint8_t(kind); }

struct Case {
  const char* name;
  std::function<void(Project&)> make;
  Time at;
  std::uint32_t w = 640, h = 360;
  std::function<void(const FrameScene&)> check;
};

std::vector<float> quad_reds(const FrameScene& f) {
  std::vector<float> r;
  for (const auto& q : f.scene.quads) r.push_back(q.fill.x);
  return r;
}

TEST(FrameScene, Table) {
  const Case cases[] = {
      {"an empty project gives an empty scene", [](Project&) {}, ms(0), 640, 360,
       [](const FrameScene& f) {
         EXPECT_EQ(f.scene, compositor::Scene{});
         EXPECT_TRUE(f.lane_owners.empty());
         EXPECT_FALSE(f.focus_request);
       }},
      {"a clip shows at its start", [](Project& p) { add_shape(p, "#FF0000", 0, ms(100), ms(100)); },
       ms(100), 640, 360, [](const FrameScene& f) { EXPECT_EQ(f.scene.quads.size(), 1u); }},
      {"a clip does not show at its end",
       [](Project& p) { add_shape(p, "#FF0000", 0, ms(100), ms(100)); }, ms(200), 640, 360,
       [](const FrameScene& f) { EXPECT_TRUE(f.scene.quads.empty()); }},
      {"fade in halfway gives half opacity",
       [](Project& p) { add_shape(p, "#FF0000", 0, ms(0), ms(1000)).fade_in = ms(200); },
       ms(100), 640, 360,
       [](const FrameScene& f) {
         ASSERT_EQ(f.scene.quads.size(), 1u);
         EXPECT_FLOAT_EQ(f.scene.quads[0].extra.w, 0.5f);
       }},
      {"overlapping fades multiply",
       [](Project& p) {
         auto& c = add_shape(p, "#FF0000", 0, ms(0), ms(1000));
         c.fade_in = ms(2000);
         c.fade_out = ms(2000);
       },
       ms(500), 640, 360,
       [](const FrameScene& f) {
         ASSERT_EQ(f.scene.quads.size(), 1u);
         EXPECT_FLOAT_EQ(f.scene.quads[0].extra.w, 0.25f * 0.25f);
       }},
      {"at its start a faded-in clip adds nothing",
       [](Project& p) { add_shape(p, "#FF0000", 0, ms(0), ms(1000)).fade_in = ms(100); }, ms(0),
       640, 360, [](const FrameScene& f) { EXPECT_TRUE(f.scene.quads.empty()); }},
      {"lanes draw bottom first, equal starts keep timeline order",
       [](Project& p) {
         add_shape(p, "#330000", 1, ms(0), ms(100));
         add_shape(p, "#110000", 0, ms(0), ms(100));
         add_shape(p, "#220000", 0, ms(0), ms(100));
       },
       ms(50), 640, 360,
       [](const FrameScene& f) {
         EXPECT_EQ(quad_reds(f), (std::vector<float>{0x11 / 255.f, 0x22 / 255.f, 0x33 / 255.f}));
         ASSERT_EQ(f.lane_owners.size(), 3u);
         EXPECT_EQ(f.lane_owners[2], (LaneKey{clip::TrackKind::Shapes, 1}));
       }},
      {"a later start on one lane draws later",
       [](Project& p) {
         add_shape(p, "#220000", 0, ms(20), ms(100));
         add_shape(p, "#110000", 0, ms(10), ms(100));
       },
       ms(50), 640, 360,
       [](const FrameScene& f) {
         EXPECT_EQ(quad_reds(f), (std::vector<float>{0x11 / 255.f, 0x22 / 255.f}));
       }},
      {"a lane missing from the stack draws after every other",
       [](Project& p) {
         add_shape(p, "#110000", 0, ms(0), ms(100), clip::TrackKind::Titles);
         add_shape(p, "#220000", 0, ms(0), ms(100));
         p.timeline.stack = {{clip::TrackKind::Screen, 0}, {clip::TrackKind::Shapes, 0}};
       },
       ms(50), 640, 360,
       [](const FrameScene& f) {
         EXPECT_EQ(quad_reds(f).size(), 2u);
       }},
      {"an invalid background colour leaves the canvas default",
       [](Project& p) { p.background = "#ABC"; }, ms(0), 640, 360,
       [](const FrameScene& f) { EXPECT_EQ(f.scene.background_set, 0u); }},
      {"a background with alpha sets the canvas opacity",
       [](Project& p) { p.background = "#ff000080"; }, ms(0), 640, 360,
       [](const FrameScene& f) {
         EXPECT_EQ(f.scene.background_set, 1u);
         EXPECT_FLOAT_EQ(f.scene.background[0], 1.0f);
         EXPECT_TRUE(f.scene.opacity_set);
         EXPECT_FLOAT_EQ(f.scene.opacity, 128 / 255.0f);
       }},
      {"a transparent backdrop makes the canvas see-through",
       [](Project& p) { p.backdrop = qm_core::model::project::Backdrop::Transparent{}; }, ms(0),
       640, 360, [](const FrameScene& f) { EXPECT_FLOAT_EQ(f.scene.opacity, 0.0f); }},
      {"framed crop ratios",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 1920, 1080, ms(10000));
         auto& c = add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(1000));
         c.crop = clip::Crop{0.1f, 0, 0.1f, 0};
       },
       ms(0), 1920, 1080,
       [](const FrameScene& f) {
         ASSERT_TRUE(f.focus_request);
         EXPECT_FLOAT_EQ(f.framed_camera.view.x, 0.1f);
         EXPECT_FLOAT_EQ(f.framed_camera.view.z, 0.8f);
         // Aspect 16/9 x 0.8 inside a 16:9 canvas: full height, 0.8 of the width.
         EXPECT_NEAR(f.framed_camera.frame.z, 0.8f, 1e-6);
         EXPECT_FLOAT_EQ(f.framed_camera.frame.w, 1.0f);
         ASSERT_EQ(f.clip_boxes.size(), 1u);
         EXPECT_NEAR(f.clip_boxes[0].rect[0], 0.1f, 1e-6);
       }},
      {"cover with anchor -1 keeps the left edge of a wider source",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 3840, 1080, ms(10000));
         add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(1000)).fit =
             clip::ContentFit{clip::ImageFit::cover, -1, 0};
       },
       ms(0), 1920, 1080,
       [](const FrameScene& f) {
         EXPECT_FLOAT_EQ(f.framed_camera.view.x, 0.0f);
         EXPECT_FLOAT_EQ(f.framed_camera.view.z, 0.5f);
         EXPECT_FLOAT_EQ(f.framed_camera.frame.z, 1.0f);
       }},
      {"cover with anchor 1 keeps the right edge",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 3840, 1080, ms(10000));
         add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(1000)).fit =
             clip::ContentFit{clip::ImageFit::cover, 1, 0};
       },
       ms(0), 1920, 1080,
       [](const FrameScene& f) { EXPECT_FLOAT_EQ(f.framed_camera.view.x, 0.5f); }},
      {"16:9 footage in a square output is letterboxed",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", std::nullopt, std::nullopt, ms(10000));
         add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(1000));
         add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(1000));
       },
       ms(0), 500, 500,
       [](const FrameScene& f) {
         ASSERT_EQ(f.scene.videos.size(), 1u);
         EXPECT_FLOAT_EQ(f.scene.videos[0].frame.z, 1.0f);
         EXPECT_FLOAT_EQ(f.scene.videos[0].frame.w, 9.0f / 16.0f);
         EXPECT_EQ(f.media_requests[0].media_width, 1920u);
       }},
      {"a looped clip past its media wraps",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(1000));
         add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(5000)).looped = true;
       },
       ms(2500), 640, 360,
       [](const FrameScene& f) { EXPECT_EQ(f.focus_request->source_time, ms(500)); }},
      {"a clip past its media holds its last frame",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(1000));
         add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(5000));
       },
       ms(2500), 640, 360,
       [](const FrameScene& f) { EXPECT_LT(f.focus_request->source_time, ms(1000)); }},
      {"speed and source offset choose the source time",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(10000));
         auto& c = add_video(p, m, clip::TrackKind::Screen, 0, ms(1000), ms(3000));
         c.speed = 2;
         c.source_in = ms(400);
       },
       ms(1500), 640, 360,
       [](const FrameScene& f) { EXPECT_EQ(f.focus_request->source_time, ms(1400)); }},
      {"a framed video below every layer draws first, without an overlay step",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(10000));
         add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(1000));
         add_shape(p, "#FF0000", 0, ms(0), ms(1000));
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         EXPECT_EQ(f.scene.order, (std::vector<std::uint8_t>{k(SceneKind::Quad)}));
       }},
      {"a layer below the framed lane puts the overlay step above it",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(10000));
         add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(1000));
         add_shape(p, "#110000", 0, ms(0), ms(1000));
         add_shape(p, "#220000", 1, ms(0), ms(1000));
         p.timeline.stack = {{clip::TrackKind::Shapes, 0},
                             {clip::TrackKind::Screen, 0},
                             {clip::TrackKind::Shapes, 1}};
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         EXPECT_EQ(f.scene.order,
                   (std::vector<std::uint8_t>{k(SceneKind::Quad), k(SceneKind::CameraOverlay),
                                              k(SceneKind::Quad)}));
         ASSERT_EQ(f.lane_owners.size(), 3u);
         EXPECT_EQ(f.lane_owners[1], (LaneKey{clip::TrackKind::Screen, 0}));
       }},
      {"with the framed lane on top the overlay comes after the last layer",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(10000));
         add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(1000));
         add_shape(p, "#110000", 0, ms(0), ms(1000));
         p.timeline.stack = {{clip::TrackKind::Shapes, 0}, {clip::TrackKind::Screen, 0}};
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         EXPECT_EQ(f.scene.order, (std::vector<std::uint8_t>{k(SceneKind::Quad),
                                                             k(SceneKind::CameraOverlay)}));
       }},
      {"a matte source draws only as the matte of its clip",
       [](Project& p) {
         auto& src = add_shape(p, "#110000", 0, ms(0), ms(1000));
         const auto id = src.id;
         add_shape(p, "#220000", 1, ms(0), ms(1000)).matte =
             qm_core::model::motion_tools::TrackMatte{id, {}};
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         EXPECT_EQ(f.scene.order.front(), k(SceneKind::MatteBegin));
         EXPECT_EQ(std::count(f.scene.order.begin(), f.scene.order.end(),
                              k(SceneKind::MatteEnd)),
                   1);
         EXPECT_EQ(f.scene.quads.size(), 2u);
       }},
      {"a matte whose source does not show is an empty pair before the clip",
       [](Project& p) {
         add_shape(p, "#220000", 1, ms(0), ms(1000)).matte =
             qm_core::model::motion_tools::TrackMatte{qm_core::ClipId::random(), {}};
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         EXPECT_EQ(f.scene.order, (std::vector<std::uint8_t>{k(SceneKind::MatteBegin),
                                                             k(SceneKind::MatteEnd),
                                                             k(SceneKind::RampBegin),
                                                             k(SceneKind::Quad),
                                                             k(SceneKind::RampEnd)}));
         ASSERT_EQ(f.scene.ramps.size(), 1u);
         EXPECT_FLOAT_EQ(f.scene.ramps[0].mask.z, 1.0f);  // alpha matte
       }},
      {"bloom of strength 0 adds no ramp; above 0 it does",
       [](Project& p) {
         add_shape(p, "#110000", 0, ms(0), ms(1000)).bloom = clip::Bloom{0, 0, 40};
         add_shape(p, "#220000", 1, ms(0), ms(1000)).bloom = clip::Bloom{0.5f, 2, 40};
       },
       ms(10), 1920, 1080,
       [](const FrameScene& f) {
         ASSERT_EQ(f.scene.ramps.size(), 1u);
         EXPECT_EQ(f.scene.ramps[0].bloom, (compositor::Vec4{0.5f, 2, 40, 0}));
       }},
      {"damaged clips are left out",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(10000));
         add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(1000)).media_id =
             qm_core::MediaId::random();  // media missing
         add_shape(p, "#110000", 0, ms(0), ms(1000)).transform.x =
             std::numeric_limits<float>::quiet_NaN();
         add_shape(p, "#220000", 9, ms(0), ms(1000));  // a lane past the stack
         p.timeline.stack = {{clip::TrackKind::Screen, 0}, {clip::TrackKind::Shapes, 40}};
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         EXPECT_TRUE(f.scene.videos.empty());
         EXPECT_EQ(quad_reds(f), (std::vector<float>{0x22 / 255.f}));
       }},
      {"a zero-size canvas still builds",
       [](Project& p) {
         add_shape(p, "#110000", 0, ms(0), ms(1000));
         auto& m = add_media(p, "/x/a.mp4", 0, 0, ms(10000));
         add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(1000));
       },
       ms(10), 0, 0,
       [](const FrameScene& f) {
         EXPECT_EQ(f.media_requests.size(), 1u);
         EXPECT_EQ(f.media_requests[0].media_width, 1920u);
         for (float v : {f.scene.videos[0].frame.x, f.scene.videos[0].frame.z,
                         f.scene.videos[0].frame.w})
           EXPECT_TRUE(std::isfinite(v));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = qm_core::model::project::new_project("t");
    c.make(p);
    c.check(build_frame_scene(p, c.at, c.w, c.h));
  }
}

TEST(FrameScene, ColourStrings) {
  struct Row {
    const char* text;
    std::optional<std::array<float, 4>> rgba;
  };
  const Row rows[] = {
      {"#FF0000", std::array<float, 4>{1, 0, 0, 1}},
      {"#00ff0080", std::array<float, 4>{0, 1, 0, 128 / 255.f}},
      {"#aBcDeF", std::array<float, 4>{0xab / 255.f, 0xcd / 255.f, 0xef / 255.f, 1}},
      {"#ABC", std::nullopt},
      {"FF0000", std::nullopt},
      {"#GG0000", std::nullopt},
      {"#FF00000", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(layers::parse_hex_rgba(r.text), r.rgba) << r.text;
}

TEST(FrameScene, FrameConstants) {
  EXPECT_FLOAT_EQ(frame_constants(ms(0), 0, 0).frame_unit, 1 / 1080.0f);
  EXPECT_FLOAT_EQ(frame_constants(ms(0), 640, 0).aspect, 640.0f);
  EXPECT_FLOAT_EQ(frame_constants(ms(0), 3840, 2160).frame_unit, 2.0f);
  EXPECT_FLOAT_EQ(frame_constants(Time{(std::int64_t{1} << 20) * 1000 + 5999}, 1, 1).layer_clock,
                  5.0f);
}

// The backdrop sprite takes its place before the layers, so a ramp closed over a later
// layer's sprites counts it and points past it.
TEST(FrameScene, BackdropSpriteComesFirstAndRampsCountIt) {
  Project p = qm_core::model::project::new_project("t");
  p.backdrop = qm_core::model::project::Backdrop::Gradient{};
  add_shape(p, "#110000", 0, ms(0), ms(1000)).bloom = clip::Bloom{0, 1, 40};
  set_render_override(true);
  const FrameScene f = build_frame_scene(p, ms(10), 640, 360);
  set_render_override(false);
  ASSERT_GE(f.scene.order.size(), 2u);
  EXPECT_EQ(f.scene.order[0], k(SceneKind::Sprite));
  EXPECT_EQ(f.scene.order[1], k(SceneKind::CameraOverlay));
  ASSERT_EQ(f.scene.sprites.size(), 1u);
  ASSERT_EQ(f.scene.ramps.size(), 1u);
  EXPECT_FLOAT_EQ(f.scene.ramps[0].misc.z, 1.0f);  // first sprite inside the ramp
  EXPECT_FLOAT_EQ(f.scene.ramps[0].misc.w, 0.0f);
  EXPECT_FALSE(f.scene.backdrop);
  EXPECT_EQ(f.lane_owners.size(), f.scene.order.size());
  EXPECT_FALSE(f.lane_owners[0]);
}

TEST(FrameScene, NoBackdropSpriteWithoutOverride) {
  Project p = qm_core::model::project::new_project("t");
  p.backdrop = qm_core::model::project::Backdrop::Gradient{};
  const FrameScene f = build_frame_scene(p, ms(10), 640, 360);
  EXPECT_TRUE(f.scene.order.empty());
  EXPECT_TRUE(f.scene.backdrop);
}

}  // namespace
}  // namespace qm_engine::scene
