// The frame scene builder without a device: what a project at one time becomes in the draw
// list, as one table of projects and the facts each must show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "qm/engine/layers/colors.hpp"
#include "qm/engine/mask_raster/mask_raster.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/drawn_layer.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace testing;
using draw_list::SceneKind;

// Scene::order stores its steps as raw bytes, so a SceneKind has to be narrowed to the same type
// before the two can be compared or counted.
std::uint8_t k(SceneKind kind) { return std::uint8_t(kind); }

// One row of the table. The loop at the end of the test calls make on a new project, builds the
// frame at the given time and size, and hands the result to check. Rows are filled by position, so
// a new field has to go at the end or every row must change with it.
struct Case {
  const char* name;
  std::function<void(Project&)> make;
  Time at;
  // Output size in pixels. Quad rectangles and mask boxes come out in these pixels, while clip
  // boxes and camera frames are fractions of the canvas, so the checks below convert between the
  // two.
  std::uint32_t w = 640, h = 360;
  std::function<void(const FrameScene&)> check;
};

// A triangle over the canvas that slides right over two seconds of its owner's time.
qm_core::model::mask::LayerMask moving_mask() {
  using qm_core::model::mask::MaskPoint;
  // Shifts the three corners together by dx. The rightmost corner starts at 0.5, so the largest
  // shift used here, 0.4, puts it at 0.9 and the triangle stays inside its unit box.
  auto at = [](float dx) {
    return std::vector<MaskPoint>{{0.1f + dx, 0.1f}, {0.5f + dx, 0.2f}, {0.3f + dx, 0.8f}};
  };
  qm_core::model::mask::LayerMask m;
  // Two keys with different outlines make the drawn coverage depend on the time it is read at. The
  // mask tests rely on that to tell whether the group's, the clip's or the project's clock was
  // used.
  m.keys = {{ms(0), at(0)}, {ms(2000), at(0.4f)}};
  return m;
}

// Reads back the draw order. The tests give their shapes different red bytes, so the list of reds
// names the shapes in the order they draw: #110000 before #220000 reads as 0x11/255, 0x22/255. The
// values are exact byte divisions, which is why callers may compare them with ==.
std::vector<float> quad_reds(const FrameScene& f) {
  std::vector<float> r;
  for (const auto& q : f.scene.quads) r.push_back(q.fill.x);
  return r;
}

// Each row is a full run of the builder on its own project, so rows do not depend on one another
// or on their order. A check may use ASSERT to stop before indexing an empty list: that leaves
// just the check's lambda, and the next row still runs.
TEST(FrameScene, Table) {
  const Case cases[] = {
      {"an empty project gives an empty scene", [](Project&) {}, ms(0), 640, 360,
       [](const FrameScene& f) {
         // Comparing with a default Scene covers the fields that the other rows do not look at, so
         // a value set without cause on an empty project shows up here.
         EXPECT_EQ(f.scene, draw_list::Scene{});
         EXPECT_TRUE(f.lane_owners.empty());
         EXPECT_FALSE(f.focus_request);
       }},
      {"a clip shows at its start",
       [](Project& p) { add_shape(p, "#FF0000", 0, ms(100), ms(100)); }, ms(100), 640, 360,
       [](const FrameScene& f) { EXPECT_EQ(f.scene.quads.size(), 1u); }},
      {"a clip does not show at its end",
       [](Project& p) { add_shape(p, "#FF0000", 0, ms(100), ms(100)); }, ms(200), 640, 360,
       [](const FrameScene& f) { EXPECT_TRUE(f.scene.quads.empty()); }},
      {"fade in halfway gives half opacity",
       [](Project& p) { add_shape(p, "#FF0000", 0, ms(0), ms(1000)).fade_in = ms(200); }, ms(100),
       640, 360,
       [](const FrameScene& f) {
         ASSERT_EQ(f.scene.quads.size(), 1u);
         // The opacity of a quad travels in extra.w. At 100 ms of a 200 ms fade it is 100 / 200 =
         // 0.5.
         EXPECT_FLOAT_EQ(f.scene.quads[0].extra.w, 0.5f);
       }},
      {"overlapping fades multiply",
       [](Project& p) {
         auto& c = add_shape(p, "#FF0000", 0, ms(0), ms(1000));
         // Both fades are longer than the clip itself and are not shortened to fit it. At 500 ms
         // the fade in stands at 500 / 2000 = 0.25, and the fade out, with 500 ms left, also at
         // 0.25.
         c.fade_in = ms(2000);
         c.fade_out = ms(2000);
       },
       ms(500), 640, 360,
       [](const FrameScene& f) {
         ASSERT_EQ(f.scene.quads.size(), 1u);
         // The two factors are multiplied, not reduced to the smaller one: 0.25 x 0.25 = 0.0625.
         EXPECT_FLOAT_EQ(f.scene.quads[0].extra.w, 0.25f * 0.25f);
       }},
      {"at its start a faded-in clip adds nothing",
       [](Project& p) { add_shape(p, "#FF0000", 0, ms(0), ms(1000)).fade_in = ms(100); }, ms(0),
       640, 360, [](const FrameScene& f) { EXPECT_TRUE(f.scene.quads.empty()); }},
      {"lanes draw bottom first, equal starts keep timeline order",
       [](Project& p) {
         // The lane 1 shape is added first on purpose, so that timeline order and draw order
         // differ. The two shapes on lane 0 start together, and for them the timeline order
         // decides.
         add_shape(p, "#330000", 1, ms(0), ms(100));
         add_shape(p, "#110000", 0, ms(0), ms(100));
         add_shape(p, "#220000", 0, ms(0), ms(100));
       },
       ms(50), 640, 360,
       [](const FrameScene& f) {
         EXPECT_EQ(quad_reds(f), (std::vector<float>{0x11 / 255.f, 0x22 / 255.f, 0x33 / 255.f}));
         ASSERT_EQ(f.lane_owners.size(), 3u);
         // lane_owners runs parallel to scene.order, one entry for each step. Step 2 is the last
         // quad, which comes from lane 1.
         EXPECT_EQ(f.lane_owners[2], (LaneKey{clip::TrackKind::Shapes, 1}));
       }},
      {"a later start on one lane draws later",
       [](Project& p) {
         // The later clip is stored first, so this passes only if clips on a lane are sorted by
         // start and not left in timeline order.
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
         // The stack names the Screen and Shapes lanes and leaves out Titles lane 0, where a clip
         // is showing. Such a clip must still be drawn, hence two quads and not one.
         p.timeline.stack = {{clip::TrackKind::Screen, 0}, {clip::TrackKind::Shapes, 0}};
       },
       ms(50), 640, 360, [](const FrameScene& f) { EXPECT_EQ(quad_reds(f).size(), 2u); }},
      {"an invalid background colour leaves the canvas default",
       [](Project& p) { p.background = "#ABC"; }, ms(0), 640, 360,
       [](const FrameScene& f) { EXPECT_EQ(f.scene.background_set, 0u); }},
      {"a background with alpha sets the canvas opacity",
       [](Project& p) { p.background = "#ff000080"; }, ms(0), 640, 360,
       [](const FrameScene& f) {
         // The eight-digit form carries alpha in its last byte. 0x80 is 128, so the canvas opacity
         // becomes 128 / 255, apart from the colour, whose red stays at 1.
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
         // The first and third values cut the two sides. What remains starts at 0.1 and is 1 - 0.1
         // - 0.1 = 0.8 of the source wide, which is what view.x and view.z must show.
         c.crop = clip::Crop{0.1f, 0, 0.1f, 0};
       },
       ms(0), 1920, 1080,
       [](const FrameScene& f) {
         // A clip on the Screen lane is the framed video: its picture goes through focus_request
         // and framed_camera, not through the scene's list of videos.
         ASSERT_TRUE(f.focus_request);
         EXPECT_FLOAT_EQ(f.framed_camera.view.x, 0.1f);
         EXPECT_FLOAT_EQ(f.framed_camera.view.z, 0.8f);
         // Aspect 16/9 x 0.8 inside a 16:9 canvas: full height, 0.8 of the width.
         EXPECT_NEAR(f.framed_camera.frame.z, 0.8f, 1e-6);
         EXPECT_FLOAT_EQ(f.framed_camera.frame.w, 1.0f);
         ASSERT_EQ(f.clip_boxes.size(), 1u);
         // The frame is 0.8 wide and centred, so its left edge is at (1 - 0.8) / 2 = 0.1.
         EXPECT_NEAR(f.clip_boxes[0].rect[0], 0.1f, 1e-6);
       }},
      {"cover with anchor -1 keeps the left edge of a wider source",
       [](Project& p) {
         // The source is 32:9, twice as wide as the 16:9 canvas, so covering the canvas shows half
         // of its width: view.z is 0.5 and the frame stays full. Anchor -1 puts that half at x =
         // 0; anchor 1, in the next row, puts it at 1 - 0.5 = 0.5.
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
         // The media has no known size. The builder then takes 1920 x 1080, as the last check of
         // this row shows, and that is where the 16:9 shape comes from.
         auto& m = add_media(p, "/x/a.mp4", std::nullopt, std::nullopt, ms(10000));
         add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(1000));
         add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(1000));
       },
       ms(0), 500, 500,
       [](const FrameScene& f) {
         // Two clips use the same media, but the Screen clip is the framed video, so the Broll
         // clip alone appears as a layer video.
         ASSERT_EQ(f.scene.videos.size(), 1u);
         EXPECT_FLOAT_EQ(f.scene.videos[0].frame.z, 1.0f);
         // The width fills the square, so the height is 500 x 9/16 = 281.25 px, or 9/16 of the
         // canvas.
         EXPECT_FLOAT_EQ(f.scene.videos[0].frame.w, 9.0f / 16.0f);
         EXPECT_EQ(f.media_requests[0].media_width, 1920u);
       }},
      {"a looped clip past its media wraps",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(1000));
         // The frame is taken 2500 ms into the clip while the media lasts 1000 ms. Looping gives
         // 2500 mod 1000 = 500 ms.
         add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(5000)).looped = true;
       },
       ms(2500), 640, 360,
       [](const FrameScene& f) { EXPECT_EQ(f.focus_request->source_time, ms(500)); }},
      {"a clip past its media holds its last frame",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(1000));
         // The same clip without looping. The source time has to stay below 1000 ms, since a time
         // equal to the media's length already lies past its last frame.
         add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(5000));
       },
       ms(2500), 640, 360,
       [](const FrameScene& f) { EXPECT_LT(f.focus_request->source_time, ms(1000)); }},
      {"speed and source offset choose the source time",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(10000));
         auto& c = add_video(p, m, clip::TrackKind::Screen, 0, ms(1000), ms(3000));
         c.speed = 2;
         // The offset into the source is added after speed is applied: (1500 - 1000) x 2 + 400 =
         // 1400 ms.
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
         // The framed video has no step of its own when nothing lies below it. It is drawn before
         // the steps in order, so the shape's quad is the single entry.
         EXPECT_EQ(f.scene.order, (std::vector<std::uint8_t>{k(SceneKind::Quad)}));
       }},
      {"a layer below the framed lane puts the overlay step above it",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(10000));
         add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(1000));
         add_shape(p, "#110000", 0, ms(0), ms(1000));
         add_shape(p, "#220000", 1, ms(0), ms(1000));
         // The stack runs from bottom to top. One shape is below the framed lane, which means the
         // framed video can no longer be drawn ahead of everything, and one shape is above it.
         p.timeline.stack = {{clip::TrackKind::Shapes, 0},
                             {clip::TrackKind::Screen, 0},
                             {clip::TrackKind::Shapes, 1}};
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         // CameraOverlay marks the point at which the framed video is drawn, so it must lie
         // between the quad below it and the quad above it.
         EXPECT_EQ(f.scene.order,
                   (std::vector<std::uint8_t>{k(SceneKind::Quad), k(SceneKind::CameraOverlay),
                                              k(SceneKind::Quad)}));
         ASSERT_EQ(f.lane_owners.size(), 3u);
         // The overlay step has an owner too: the lane of the framed clip. Without that entry,
         // lane_owners would shift against order from here on.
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
         // No later layer follows to bring out the overlay step, so the builder has to add it
         // after its last layer. Were it left out, the framed video would be missing from the
         // frame.
         EXPECT_EQ(f.scene.order,
                   (std::vector<std::uint8_t>{k(SceneKind::Quad), k(SceneKind::CameraOverlay)}));
       }},
      {"a matte source draws only as the matte of its clip",
       [](Project& p) {
         auto& src = add_shape(p, "#110000", 0, ms(0), ms(1000));
         // The id is copied out before the next add_shape, which appends to the same clip list.
         // The reference src may not outlive that.
         const auto id = src.id;
         add_shape(p, "#220000", 1, ms(0), ms(1000)).matte =
             qm_core::model::motion_tools::TrackMatte{id, {}};
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         // The source lies on a lower lane and comes first in the timeline, yet the first step is
         // MatteBegin and not a plain quad. So the source was not drawn a second time as a layer
         // of its own.
         EXPECT_EQ(f.scene.order.front(), k(SceneKind::MatteBegin));
         EXPECT_EQ(std::count(f.scene.order.begin(), f.scene.order.end(), k(SceneKind::MatteEnd)),
                   1);
         // One quad is the source inside the matte pair and the other is the clip that uses it.
         EXPECT_EQ(f.scene.quads.size(), 2u);
       }},
      {"a matte whose source does not show is an empty pair before the clip",
       [](Project& p) {
         add_shape(p, "#220000", 1, ms(0), ms(1000)).matte =
             qm_core::model::motion_tools::TrackMatte{qm_core::ClipId::random(), {}};
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         // The pair stays even with nothing between its ends, and the clip keeps its ramp.
         // Dropping both would draw the clip as if it had no matte.
         EXPECT_EQ(f.scene.order,
                   (std::vector<std::uint8_t>{k(SceneKind::MatteBegin), k(SceneKind::MatteEnd),
                                              k(SceneKind::RampBegin), k(SceneKind::Quad),
                                              k(SceneKind::RampEnd)}));
         ASSERT_EQ(f.scene.ramps.size(), 1u);
         EXPECT_FLOAT_EQ(f.scene.ramps[0].mask.z, 1.0f);  // alpha matte
       }},
      {"bloom of strength 0 adds no ramp; above 0 it does",
       [](Project& p) {
         // The second number is the strength, 0 here and 2 in the next clip. The first and third
         // do not decide whether there is a ramp.
         add_shape(p, "#110000", 0, ms(0), ms(1000)).bloom = clip::Bloom{0, 0, 40};
         add_shape(p, "#220000", 1, ms(0), ms(1000)).bloom = clip::Bloom{0.5f, 2, 40};
       },
       ms(10), 1920, 1080,
       [](const FrameScene& f) {
         ASSERT_EQ(f.scene.ramps.size(), 1u);
         // The clip's three numbers reach the ramp in their own order, with 0 in the fourth place.
         // The single ramp therefore belongs to the second shape.
         EXPECT_EQ(f.scene.ramps[0].bloom, (draw_list::Vec4{0.5f, 2, 40, 0}));
       }},
      {"an unplaced full-canvas camera clip sits in the bubble",
       [](Project& p) {
         auto& m = add_media(p, "/x/cam.mp4", 1080, 1080, ms(10000));
         add_video(p, m, clip::TrackKind::Camera, 0, ms(0), ms(1000));
       },
       ms(0), 1920, 1080,
       [](const FrameScene& f) {
         ASSERT_EQ(f.clip_boxes.size(), 1u);
         const auto r = f.clip_boxes[0].rect;
         // The rectangle is in fractions of the canvas, so width and height are multiplied by
         // different sides. In pixels both must be 0.28 x 1080 = 302.4, or the bubble would not be
         // square on a 16:9 canvas.
         EXPECT_NEAR(r[2] * 1920, 0.28 * 1080, 0.01);  // a square of 0.28 of the short side
         EXPECT_NEAR(r[3] * 1080, 0.28 * 1080, 0.01);
         // The distance from the bubble's right edge to the canvas edge, about 57.6 px. The next
         // check does the same for the bottom edge, 54 px, which puts the bubble in the lower
         // right corner.
         EXPECT_NEAR((1 - r[0] - r[2]) * 1920, 0.0533 * 1080, 0.01);
         EXPECT_NEAR((1 - r[1] - r[3]) * 1080, 0.05 * 1080, 0.01);
       }},
      {"a placed camera clip keeps its box",
       [](Project& p) {
         auto& m = add_media(p, "/x/cam.mp4", 1080, 1080, ms(10000));
         // The same square media and full box as in the row above; placed alone keeps the bubble
         // from taking over. The box then has the full canvas height.
         add_video(p, m, clip::TrackKind::Camera, 0, ms(0), ms(1000)).placed = true;
       },
       ms(0), 1920, 1080,
       [](const FrameScene& f) { EXPECT_FLOAT_EQ(f.clip_boxes[0].rect[3], 1.0f); }},
      {"a layer behind a camera pushed past it is culled",
       [](Project& p) {
         auto cam =
             clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(1000));
         cam.content = clip::ClipContent{clip::CameraContent{}};
         cam.transform.z = 1900;  // dolly in to 0.04 canvas heights from the canvas
         p.timeline.clips.push_back(cam);
         // At rest the camera stands 1.8 canvas heights away. After the dolly of 1900 / 1080 =
         // 1.76 this layer is about 0.04 in front of it, nearer than the limit of 0.05, and is
         // dropped. The next layer lies one canvas height farther back, at about 1.04, and stays.
         add_shape(p, "#110000", 0, ms(0), ms(1000)).transform.z = 0;
         add_shape(p, "#220000", 1, ms(0), ms(1000)).transform.z = 1080;
       },
       ms(10), 640, 360,
       [](const FrameScene& f) { EXPECT_EQ(quad_reds(f), (std::vector<float>{0x22 / 255.f})); }},
      {"a camera that sorts by depth draws farther layers first",
       [](Project& p) {
         auto cam =
             clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(1000));
         clip::CameraContent content;
         // A larger z lies farther from the camera. Lane order alone would draw 0x11 first; with
         // the sort by depth the layer at z 500 goes first, although its lane is higher.
         content.sort_by_depth = true;
         cam.content = clip::ClipContent{content};
         p.timeline.clips.push_back(cam);
         add_shape(p, "#110000", 0, ms(0), ms(1000)).transform.z = 0;
         add_shape(p, "#220000", 1, ms(0), ms(1000)).transform.z = 500;
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         EXPECT_EQ(quad_reds(f), (std::vector<float>{0x22 / 255.f, 0x11 / 255.f}));
       }},
      {"lights: a ninth adds no record but raises the ambient; the canvas gets a light pass",
       [](Project& p) {
         // One light more than the scene takes. The first has a fully transparent colour and the
         // last a brighter ambient, so the checks can tell which part of which light arrived.
         for (int i = 0; i < 9; ++i) {
           auto c =
               clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(1000));
           clip::LightContent light;
           light.color = i == 0 ? "#00000000" : "#FF0000";
           light.ambient = i == 8 ? 0.9f : 0.1f;
           c.content = clip::ClipContent{light};
           p.timeline.clips.push_back(c);
         }
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         // At most eight lights get a record. A light with a transparent colour still takes one of
         // the eight.
         EXPECT_EQ(f.scene.lights.size(), 8u);
         // 0.9 belongs to the ninth light alone, so ambient is gathered from lights that no longer
         // find a place in the list.
         EXPECT_FLOAT_EQ(f.scene.ambient, 0.9f);
         EXPECT_EQ(f.scene.lights[0].color, (draw_list::Vec4{0, 0, 0, -1.5f}));
         EXPECT_FLOAT_EQ(f.scene.lights[0].dir.w, -2.0f);
         // The project holds no shape, so the one quad is the light pass over the canvas: full
         // output size, with the blend value 3 that multiplies it onto what lies below.
         ASSERT_EQ(f.scene.quads.size(), 1u);
         EXPECT_FLOAT_EQ(f.scene.blend_of(0), 3.0f);
         EXPECT_EQ(f.scene.quads[0].rect, (draw_list::Vec4{0, 0, 640, 360}));
       }},
      {"a spot light past its limits is held to 170 degrees and softness 1",
       [](Project& p) {
         auto c =
             clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(1000));
         clip::LightContent light;
         light.kind = clip::LightKind::spot;
         // A cone of 200 degrees is held to 170, so the half angle used below is 85. The softness
         // of 2 is held to 1.
         light.cone = 200;
         light.softness = 2;
         c.content = clip::ClipContent{light};
         p.timeline.clips.push_back(c);
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         ASSERT_EQ(f.scene.lights.size(), 1u);
         // 0.017453292 turns degrees into radians. The outer edge is stored as a cosine: cos 85
         // degrees is about 0.087.
         const float outer = std::cos(85 * 0.017453292f);
         EXPECT_FLOAT_EQ(f.scene.lights[0].dir.w, outer);
         // At softness 1 the inner edge sits at a tenth of the half angle: cos 8.5 degrees is
         // about 0.989. The lower limit of outer + 0.002 keeps the two cosines apart for cones
         // where they would nearly meet; here it does not take effect.
         EXPECT_FLOAT_EQ(f.scene.lights[0].color.w,
                         std::max(std::cos(85 * 0.017453292f * 0.1f), outer + 0.002f));
       }},
      {"a frame style pads the framed video, rounds it and draws dim, shadow and fill under it",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 1920, 1080, ms(10000));
         clip::FrameStyle frame;
         // Padding is taken from both sides, so the frame shrinks to 1 - 2 x 0.1 = 0.8 in width
         // and in height.
         frame.padding = 0.1f;
         frame.corner_radius = 24;
         frame.dim = 2;
         frame.shadow = clip::Shadow{"#102030", 0.5f, 20, 0, 10};
         frame.fill = "#FFFFFF";
         add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(1000)).frame = frame;
       },
       ms(0), 1920, 1080,
       [](const FrameScene& f) {
         EXPECT_FLOAT_EQ(f.framed_camera.frame.z, 0.8f);
         EXPECT_FLOAT_EQ(f.framed_camera.frame.w, 0.8f);
         EXPECT_FLOAT_EQ(f.framed_camera.out.z, 24.0f);
         // The range covers the three decorations in overlay_quads: dim at 0, shadow at 1 and fill
         // at 2, in the order in which they must lie under the picture.
         EXPECT_EQ(f.decoration_range, (std::array<std::uint64_t, 2>{0, 3}));
         ASSERT_EQ(f.scene.overlay_quads.size(), 3u);
         // A dim of 2 is held to 1, which gives opaque black.
         EXPECT_EQ(f.scene.overlay_quads[0].fill, (draw_list::Vec4{0, 0, 0, 1}));
         // The shadow is the padded box moved down by its offset of 10: 108 + 10 = 118 px. The
         // fill below has no offset and starts at the padding itself, 192 px from the left.
         EXPECT_FLOAT_EQ(f.scene.overlay_quads[1].rect.y, 0.1f * 1080 + 10);
         EXPECT_FLOAT_EQ(f.scene.overlay_quads[1].fx.x, 3.0f);
         EXPECT_FLOAT_EQ(f.scene.overlay_quads[2].rect.x, 0.1f * 1920);
         // Decorations of the framed video stay out of the layers' draw order. They are found
         // through decoration_range instead.
         EXPECT_TRUE(f.scene.order.empty());
       }},
      {"a backdrop video loops and is cover-cropped to the output",
       [](Project& p) {
         auto& m = add_media(p, "/x/b.mp4", 1920, 1080, ms(4000));
         // The media lasts 4000 ms and the frame is taken at 9500 ms, so looping gives 9500 - 2 x
         // 4000 = 1500 ms. The 10 comes out again in fx.y of the backdrop camera.
         p.backdrop = qm_core::model::project::Backdrop::Video{m.id, 10};
       },
       ms(9500), 1080, 1920,
       [](const FrameScene& f) {
         ASSERT_TRUE(f.backdrop_request);
         EXPECT_EQ(f.backdrop_request->source_time, ms(1500));
         EXPECT_EQ(f.scene.backdrop_video, 1u);
         // Cover on a portrait output keeps the full height of the source and part of its width:
         // (1080 / 1920) / (1920 / 1080) = 0.5625 / 1.7778 = 0.31640625.
         EXPECT_FLOAT_EQ(f.scene.backdrop_camera.view.z, 0.31640625f);
         EXPECT_FLOAT_EQ(f.scene.backdrop_camera.fx.y, 10.0f);
         EXPECT_TRUE(f.scene.order.empty());
       }},
      {"a lit video gets a shading quad right after it; an emissive one does not",
       [](Project& p) {
         auto light =
             clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(1000));
         light.content = clip::ClipContent{clip::LightContent{}};
         p.timeline.clips.push_back(light);
         auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(10000));
         add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(1000)).transform.width = 0.5f;
         auto& emissive = add_video(p, m, clip::TrackKind::Broll, 1, ms(0), ms(1000));
         // The last value makes the material emissive, and that is the one thing that takes the
         // shading quad away from the second video.
         emissive.material = clip::Material{0, 0.5f, true};
         emissive.transform.width = 0.5f;
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         using K = SceneKind;
         // The first quad is the light pass over the canvas. Then come the lit video with its
         // shading quad and the emissive video with none.
         EXPECT_EQ(f.scene.order,
                   (std::vector<std::uint8_t>{k(K::Quad), k(K::Video), k(K::Quad), k(K::Video)}));
         ASSERT_EQ(f.scene.quads.size(), 2u);
         EXPECT_FLOAT_EQ(f.scene.blend_of(1), 3.0f);
         // fill.x is the distance from the camera to the layer in canvas heights, 1.8 for a layer
         // on the canvas plane. The clip has no material, so fill.z is 0.
         EXPECT_FLOAT_EQ(f.scene.quads[1].fill.x, 1.8f);
         EXPECT_FLOAT_EQ(f.scene.quads[1].fill.z, 0.0f);
       }},
      {"a revealed video carries its reveal mask over its box",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(10000));
         add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(1000)).reveal =
             clip::Reveal{clip::RevealKind::Iris, 90, 0.1f, true};
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         ASSERT_EQ(f.scene.videos.size(), 1u);
         // A mask box is written as centre and half size. The clip covers the canvas, so both
         // pairs are 320, 180.
         EXPECT_EQ(f.scene.videos[0].mask_box, (draw_list::Vec4{320, 180, 320, 180}));
         // The 2 stands for the iris and 16 is added because the reveal is inverted.
         EXPECT_FLOAT_EQ(f.scene.videos[0].mask.x, 2 + 16);
         // The feather of 0.1 ends up at half a pixel, the same width that a feather of 0 gets in
         // the DrawnLayer test below.
         EXPECT_FLOAT_EQ(f.scene.videos[0].mask.w, 0.5f);
       }},
      {"two clips of one group under one window share a ramp; another group closes it",
       [](Project& p) {
         const auto g1 = qm_core::GroupId::random(), g2 = qm_core::GroupId::random();
         clip::GroupMask window;
         window.group = g1;
         window.width = window.height = 0.5f;
         for (int i = 0; i < 3; ++i) {
           // Starts of 0, 1 and 2 ms fix the draw order on the shared lane, so the two clips of
           // the first group are neighbours. A shared ramp needs that, because it spans
           // consecutive steps.
           auto& c = add_shape(p, "#110000", 0, ms(i), ms(1000));
           c.group = clip::ClipGroup{};
           c.group->id = i < 2 ? g1 : g2;
           if (i < 2) c.group_masks = {window};
         }
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         using K = SceneKind;
         // The third clip belongs to the other group and has no window. The ramp must close before
         // its quad, or the first group's window would cut it as well.
         EXPECT_EQ(f.scene.order,
                   (std::vector<std::uint8_t>{k(K::RampBegin), k(K::Quad), k(K::Quad),
                                              k(K::RampEnd), k(K::Quad)}));
         ASSERT_EQ(f.scene.ramps.size(), 1u);
         // The window has half the canvas size and starts at the top left corner: 320 x 180 px,
         // written as centre 160, 90 and half size 160, 90. win.w is 1 when a window is in use.
         EXPECT_EQ(f.scene.ramps[0].win_box, (draw_list::Vec4{160, 90, 160, 90}));
         EXPECT_FLOAT_EQ(f.scene.ramps[0].win.w, 1.0f);
       }},
      {"clips of one group with one drawn mask share a masked ramp at the group's time",
       [](Project& p) {
         const auto g1 = qm_core::GroupId::random(), g2 = qm_core::GroupId::random();
         for (int i = 0; i < 3; ++i) {
           // The starts are 1000, 1500 and 2000 ms. At 2000 ms all three clips show, and the two
           // of the first group have different clip times, so a mask drawn on a clip's own clock
           // would differ between them.
           auto& c = add_shape(p, "#110000", 0, ms(1000 + 500 * i), ms(3000));
           c.group = clip::ClipGroup{};
           c.group->id = i < 2 ? g1 : g2;
           if (i < 2) c.group_drawn_masks = {clip::GroupDrawnMasks{g1, {moving_mask()}}};
         }
         // A clip of the second group with a mask that draws nothing is not masked.
         auto& hidden = add_shape(p, "#220000", 0, ms(0), ms(5000));
         hidden.group = clip::ClipGroup{};
         hidden.group->id = g2;
         auto m = moving_mask();
         m.hidden = true;
         hidden.group_drawn_masks = {clip::GroupDrawnMasks{g2, {m}}};
       },
       ms(2000), 640, 360,
       [](const FrameScene& f) {
         using K = SceneKind;
         EXPECT_EQ(f.scene.order,
                   (std::vector<std::uint8_t>{k(K::Quad), k(K::RampBegin), k(K::Quad), k(K::Quad),
                                              k(K::RampEnd), k(K::Quad)}));
         ASSERT_EQ(f.scene.ramps.size(), 1u);
         ASSERT_EQ(f.scene.ramp_masks.size(), 1u);
         ASSERT_TRUE(f.scene.ramp_masks[0].has_value());
         // The group started at 1 s, so at 2 s its mask is drawn at 1 s of group time.
         const std::vector<qm_core::model::mask::LayerMask> masks{moving_mask()};
         const auto want = mask_raster::rasterize(masks, 1'000'000, 640.0f / 360.0f);
         ASSERT_TRUE(want.has_value());
         // The key names the mask drawn at a certain time and aspect, so equal ids mean that the
         // same coverage was used. The bytes are compared as well, so that the check does not rest
         // on the key alone.
         EXPECT_EQ(f.scene.ramp_masks[0]->id, want->key);
         EXPECT_EQ(*f.scene.ramp_masks[0]->bytes, *want->coverage);
         // Shows that the time matters: the mask at 2 s has another key, so a builder that used
         // project time would fail the check on the id above.
         EXPECT_NE(want->key, mask_raster::rasterize(masks, 2'000'000, 640.0f / 360.0f)->key);
         EXPECT_EQ(f.scene.ramps[0].mask_box, (draw_list::Vec4{320, 180, 320, 180}));
         // mask.y is 1 when the ramp carries a drawn mask. Its box is the whole canvas here, since
         // a group's mask is laid over the canvas and not over a single clip.
         EXPECT_EQ(f.scene.ramps[0].mask.y, 1.0f);
         EXPECT_EQ(f.scene.ramps[0].win.w, 0.0f) << "no window without a window mask";
       }},
      {"a clip with its own ramp carries its group's drawn mask in it",
       [](Project& p) {
         const auto g = qm_core::GroupId::random();
         auto& c = add_shape(p, "#110000", 0, ms(0), ms(3000));
         c.group = clip::ClipGroup{};
         c.group->id = g;
         c.group_drawn_masks = {clip::GroupDrawnMasks{g, {moving_mask()}}};
         // A default bloom is enough to give the clip a ramp of its own, which the bloom check
         // below sees as a strength of 1.
         c.bloom = clip::Bloom{};
       },
       ms(500), 640, 360,
       [](const FrameScene& f) {
         using K = SceneKind;
         // One ramp and not two: the group's mask joins the ramp that the bloom already needs,
         // since ramps are not nested.
         EXPECT_EQ(f.scene.order,
                   (std::vector<std::uint8_t>{k(K::RampBegin), k(K::Quad), k(K::RampEnd)}));
         ASSERT_EQ(f.scene.ramps.size(), 1u);
         EXPECT_EQ(f.scene.ramps[0].bloom.y, 1.0f);
         EXPECT_EQ(f.scene.ramps[0].mask.y, 1.0f);
         ASSERT_TRUE(f.scene.ramp_masks[0].has_value());
         const std::vector<qm_core::model::mask::LayerMask> masks{moving_mask()};
         // The group starts with its single clip at 0, so its time equals the project time of 500
         // ms.
         EXPECT_EQ(f.scene.ramp_masks[0]->id,
                   mask_raster::rasterize(masks, 500'000, 640.0f / 360.0f)->key);
       }},
      {"a clip of a masked group with its own ramp closes the group's ramp; the next opens another",
       [](Project& p) {
         const auto g = qm_core::GroupId::random();
         for (int i = 0; i < 3; ++i) {
           auto& c = add_shape(p, "#110000", 0, ms(100 * i), ms(3000));
           c.group = clip::ClipGroup{};
           c.group->id = g;
           c.group_drawn_masks = {clip::GroupDrawnMasks{g, {moving_mask()}}};
           // The middle clip alone has bloom, and it sits between two clips that would otherwise
           // share one ramp.
           if (i == 1) c.bloom = clip::Bloom{};
         }
       },
       ms(500), 640, 360,
       [](const FrameScene& f) {
         using K = SceneKind;
         const std::vector<std::uint8_t> one{k(K::RampBegin), k(K::Quad), k(K::RampEnd)};
         std::vector<std::uint8_t> three;
         for (int i = 0; i < 3; ++i) three.insert(three.end(), one.begin(), one.end());
         EXPECT_EQ(f.scene.order, three) << "no ramp inside another, none dropped";
         ASSERT_EQ(f.scene.ramps.size(), 3u);
         for (std::size_t i = 0; i < 3; ++i) {
           EXPECT_EQ(f.scene.ramps[i].mask.y, 1.0f) << i;
           ASSERT_TRUE(f.scene.ramp_masks[i].has_value()) << i;
           // The clips start at 0, 100 and 200 ms, yet all three ramps carry the same mask. It is
           // drawn at the group's time of 500 ms and not at the clips' own 500, 400 and 300 ms.
           EXPECT_EQ(f.scene.ramp_masks[i]->id, f.scene.ramp_masks[0]->id) << i;
         }
         // The bloom stays with the ramp of the middle clip.
         EXPECT_EQ(f.scene.ramps[1].bloom.y, 1.0f);
       }},
      {"a drawn clip's own masks cut it through a ramp over its box; a video's stay in its picture",
       [](Project& p) {
         // The clip starts at 1000 ms, so at 1500 ms its own mask is drawn at 500 ms of clip time.
         auto& c = add_shape(p, "#110000", 0, ms(1000), ms(3000));
         c.transform.x = c.transform.y = 0.25f;
         c.transform.width = c.transform.height = 0.5f;
         c.masks = {moving_mask()};
         auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(10000));
         add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(5000)).masks = {moving_mask()};
       },
       ms(1500), 640, 360,
       [](const FrameScene& f) {
         using K = SceneKind;
         ASSERT_EQ(f.scene.ramps.size(), 1u);
         const auto& order = f.scene.order;
         // The video has a mask too, but a single RampBegin is allowed: its mask works inside the
         // picture and needs no ramp.
         EXPECT_EQ(std::count(order.begin(), order.end(), k(K::RampBegin)), 1);
         const auto begin = std::find(order.begin(), order.end(), k(K::RampBegin));
         ASSERT_LE(begin + 3, order.end());
         EXPECT_EQ(begin[1], k(K::Quad));
         EXPECT_EQ(begin[2], k(K::RampEnd));
         ASSERT_TRUE(f.scene.ramp_masks[0].has_value());
         const std::vector<qm_core::model::mask::LayerMask> masks{moving_mask()};
         // The mask is drawn for the aspect of the clip's box, 320 x 180 px, and not for the
         // canvas. The two ratios happen to be equal here.
         EXPECT_EQ(f.scene.ramp_masks[0]->id,
                   mask_raster::rasterize(masks, 500'000, 320.0f / 180.0f)->key);
         // The box runs from 160 to 480 px across and from 90 to 270 px down, so its centre is
         // 320, 180 and its half size 160, 90.
         EXPECT_EQ(f.scene.ramps[0].mask_box, (draw_list::Vec4{320, 180, 160, 90}));
         EXPECT_EQ(f.scene.ramps[0].mask.y, 1.0f);
       }},
      {"damaged clips are left out",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(10000));
         add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(1000)).media_id =
             qm_core::MediaId::random();  // media missing
         add_shape(p, "#110000", 0, ms(0), ms(1000)).transform.x =
             std::numeric_limits<float>::quiet_NaN();
         add_shape(p, "#220000", 9, ms(0), ms(1000));  // a lane past the stack
         // This stack names a Shapes lane that has no clip and leaves out lanes that do have one.
         // Neither may stop the build.
         p.timeline.stack = {{clip::TrackKind::Screen, 0}, {clip::TrackKind::Shapes, 40}};
       },
       ms(10), 640, 360,
       [](const FrameScene& f) {
         EXPECT_TRUE(f.scene.videos.empty());
         // The shape with a NaN position is gone, while the one on lane 9 still draws. A lane
         // outside the stack changes the place of a clip, not whether it is shown.
         EXPECT_EQ(quad_reds(f), (std::vector<float>{0x22 / 255.f}));
       }},
      {"a zero-size canvas still builds",
       [](Project& p) {
         add_shape(p, "#110000", 0, ms(0), ms(1000));
         // A media size of 0 x 0 counts as unknown and gives the 1920 width checked below.
         auto& m = add_media(p, "/x/a.mp4", 0, 0, ms(10000));
         add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(1000)).transform.opacity = 0.9f;
       },
       ms(10), 0, 0,
       [](const FrameScene& f) {
         EXPECT_EQ(f.media_requests.size(), 1u);
         EXPECT_EQ(f.media_requests[0].media_width, 1920u);
         // With a width, height and media size of 0, an unguarded division would give infinity or
         // NaN. Those would reach the draw list unnoticed, so the frame values are tested for
         // being finite.
         for (float v :
              {f.scene.videos[0].frame.x, f.scene.videos[0].frame.z, f.scene.videos[0].frame.w})
           EXPECT_TRUE(std::isfinite(v));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new project for each row keeps one row's clips and settings out of the next.
    Project p = qm_core::model::project::new_project("t");
    c.make(p);
    c.check(build_frame_scene(p, c.at, c.w, c.h));
  }
}

// Without a camera clip and without 3-D group motion the camera is off: poses pass through
// bit for bit, NaN included.
TEST(FrameScene, DefaultCameraPassesPosesThrough) {
  Project p = qm_core::model::project::new_project("t");
  const auto cam = camera_at(p, ms(0), 16 / 9.0f);
  EXPECT_FALSE(cam.active);
  Pose pose;
  pose.x = 0.1234567f;
  pose.y = -0.3f;
  pose.width = 0.3f;
  pose.scale = 1.7f;
  pose.rotation = 12.5f;
  // NaN shows that the blur is passed on untouched. It is not equal to itself, so the check below
  // has to use isnan.
  pose.blur = std::numeric_limits<float>::quiet_NaN();
  const auto out = camera_project(cam, pose, 16 / 9.0f);
  ASSERT_TRUE(out);
  // Compares the bits of the four floats that begin at x. It relies on Pose keeping them next to
  // each other, so moving a member of Pose can break this line without any change in behaviour.
  EXPECT_EQ(std::memcmp(&out->x, &pose.x, sizeof(float) * 4), 0);
  EXPECT_EQ(out->scale, pose.scale);
  EXPECT_TRUE(std::isnan(out->blur));
}

// Calls the projection directly, without a project. The three rotation rows fix the signs: a tilt
// of the camera appears on the layer with the same sign, an orbit or a roll with the opposite one.
TEST(FrameScene, CameraProjection) {
  struct Row {
    const char* name;
    SceneCamera cam;
    Pose pose;
    std::function<void(const std::optional<Pose>&)> check;
  };
  // The camera has to be marked active, because an inactive one passes the pose through and the
  // rows would test nothing. The callback then changes the one value that its row is about.
  auto cam_with = [](auto set) {
    SceneCamera c;
    c.active = true;
    set(c);
    return c;
  };
  const Row rows[] = {
      {"an active camera at rest keeps a canvas-sized layer in place",
       cam_with([](SceneCamera&) {}), Pose{},
       [](const std::optional<Pose>& p) {
         ASSERT_TRUE(p);
         EXPECT_NEAR(p->x, 0, 1e-6);
         EXPECT_NEAR(p->scale, 1, 1e-6);
       }},
      {"a layer nearer than 0.05 canvas heights is culled", cam_with([](SceneCamera&) {}),
       [] {
         Pose p;
         // At rest the camera is 1.8 canvas heights of 1080 units away. This leaves 1.8 - 1.76 =
         // 0.04, just under the limit of 0.05, and the empty result means culled.
         p.z = -1.76f * 1080;
         return p;
       }(),
       [](const std::optional<Pose>& p) { EXPECT_FALSE(p); }},
      {"a layer twice as far is half as large", cam_with([](SceneCamera&) {}),
       [] {
         Pose p;
         // The layer is at 1.8 + 1.8 = 3.6 canvas heights, twice the resting distance, so its
         // scale is 1.8 / 3.6 = 0.5.
         p.z = 1.8f * 1080;
         return p;
       }(),
       [](const std::optional<Pose>& p) { EXPECT_NEAR(p->scale, 0.5f, 1e-5); }},
      {"camera tilt 20 shows the layer tilted 20",
       cam_with([](SceneCamera& c) { c.rotate_x = 20; }), Pose{},
       [](const std::optional<Pose>& p) { EXPECT_NEAR(p->rotate_x, 20, 1e-4); }},
      {"camera orbit 20 turns the layer -20", cam_with([](SceneCamera& c) { c.rotate_y = 20; }),
       Pose{}, [](const std::optional<Pose>& p) { EXPECT_NEAR(p->rotate_y, -20, 1e-4); }},
      {"camera roll 20 rolls the layer -20", cam_with([](SceneCamera& c) { c.rotation = 20; }),
       Pose{}, [](const std::optional<Pose>& p) { EXPECT_NEAR(p->rotation, -20, 1e-4); }},
      {"focus blur: a quarter canvas height off focus gets the full blur",
       cam_with([](SceneCamera& c) { c.focus_blur = 12; }),
       [] {
         Pose p;
         // 270 / 1080 is a quarter of a canvas height from the focus, which is on the canvas plane
         // here. The full focus blur of 12 is added to the layer's own blur of 1, giving 13.
         p.z = 270;
         p.blur = 1;
         return p;
       }(),
       [](const std::optional<Pose>& p) { EXPECT_NEAR(p->blur, 13, 1e-4); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    r.check(camera_project(r.cam, r.pose, 16 / 9.0f));
  }
}

// Six or eight hex digits after a # are accepted, in upper or lower case, and six digits mean an
// alpha of 1. The short form, a missing #, a letter outside hex and a seven-digit string give
// nullopt, not a partly read colour.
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
  // A side of 0 counts as 1 px, so the unit is 1 / 1080 and not 0, and code that divides by it
  // stays finite. The aspect below follows the same rule: 640 / 1 = 640.
  EXPECT_FLOAT_EQ(frame_constants(ms(0), 0, 0).frame_unit, 1 / 1080.0f);
  EXPECT_FLOAT_EQ(frame_constants(ms(0), 640, 0).aspect, 640.0f);
  // The frame unit is the number of output pixels to one unit of a 1080-high canvas: 2160 / 1080 =
  // 2.
  EXPECT_FLOAT_EQ(frame_constants(ms(0), 3840, 2160).frame_unit, 2.0f);
  // The clock counts whole milliseconds and starts again after 2^20 of them, about 17.5 minutes.
  // This time is 2^20 + 5.999 ms, which drops to 2^20 + 5 and wraps to 5. Small whole numbers like
  // these are exact in a float.
  EXPECT_FLOAT_EQ(frame_constants(Time{(std::int64_t{1} << 20) * 1000 + 5999}, 1, 1).layer_clock,
                  5.0f);
}

// The backdrop sprite takes its place before the layers, so a ramp closed over a later
// layer's sprites counts it and points past it.
TEST(FrameScene, BackdropSpriteComesFirstAndRampsCountIt) {
  Project p = qm_core::model::project::new_project("t");
  p.backdrop = qm_core::model::project::Backdrop::Gradient{};
  add_shape(p, "#110000", 0, ms(0), ms(1000)).bloom = clip::Bloom{0, 1, 40};
  // The override is state outside the project and is read while the scene is built. With it set,
  // the backdrop becomes a sprite in the draw order.
  set_camera_override(CameraOverride{});
  const FrameScene f = build_frame_scene(p, ms(10), 640, 360);
  // Taken back before the first ASSERT, because a failing ASSERT leaves the test at once and the
  // override would then leak into later tests.
  set_camera_override(std::nullopt);
  ASSERT_GE(f.scene.order.size(), 2u);
  EXPECT_EQ(f.scene.order[0], k(SceneKind::Sprite));
  // The sprite now lies below the framed video, so the video needs its overlay step here, even
  // though no clip is on the framed lane.
  EXPECT_EQ(f.scene.order[1], k(SceneKind::CameraOverlay));
  ASSERT_EQ(f.scene.sprites.size(), 1u);
  ASSERT_EQ(f.scene.ramps.size(), 1u);
  // The backdrop is sprite 0, so the ramp's first sprite would be number 1. The shape itself is a
  // quad, hence the count of 0 in misc.w.
  EXPECT_FLOAT_EQ(f.scene.ramps[0].misc.z, 1.0f);  // first sprite inside the ramp
  EXPECT_FLOAT_EQ(f.scene.ramps[0].misc.w, 0.0f);
  // The backdrop is drawn either as a sprite or through this field. Setting both would paint it
  // twice. The next test shows the other case.
  EXPECT_FALSE(f.scene.backdrop);
  EXPECT_EQ(f.lane_owners.size(), f.scene.order.size());
  // The entry keeps its place in the list but stays empty, since the backdrop belongs to no lane.
  EXPECT_FALSE(f.lane_owners[0]);
}

TEST(FrameScene, NoBackdropSpriteWithoutOverride) {
  Project p = qm_core::model::project::new_project("t");
  p.backdrop = qm_core::model::project::Backdrop::Gradient{};
  const FrameScene f = build_frame_scene(p, ms(10), 640, 360);
  EXPECT_TRUE(f.scene.order.empty());
  EXPECT_TRUE(f.scene.backdrop);
}

// A laid-out group that paints its frame draws a rectangle behind its layers.
TEST(FrameScene, APaintedGroupFrameDrawsBehindItsLayers) {
  Project p = qm_core::model::project::new_project("t");
  clip::GroupLayout layout;
  layout.padding = 10;
  layout.background = clip::GroupBackground{"#ff0000", std::nullopt, 0, 0};
  clip::ClipGroup group;
  group.id = qm_core::GroupId::random();
  group.layout = layout;
  // Two small shapes side by side on different lanes, at x 0.1 and 0.2. Their blue has no red in
  // it, so a red above 0.5 can come only from the painted frame.
  for (std::uint16_t lane : {1, 2}) {
    clip::Clip& c = add_shape(p, "#000033", lane, ms(0), ms(1000));
    c.transform = {};
    c.transform.x = 0.1f * lane;
    c.transform.y = 0.1f;
    c.transform.width = 0.05f;
    c.transform.height = 0.05f;
    // Both clips get the same group id and each holds its own copy of the layout.
    c.group = group;
  }
  const FrameScene f = build_frame_scene(p, ms(10), 640, 360);
  ASSERT_EQ(f.scene.quads.size(), 3u);
  // The frame must be the first quad. Drawn later, it would cover the layers that it belongs to.
  EXPECT_GT(f.scene.quads[0].fill.x, 0.5f);
  EXPECT_LT(f.scene.quads[1].fill.x, 0.5f);
  EXPECT_LT(f.scene.quads[2].fill.x, 0.5f);
  // The background is removed from both copies of the layout, so neither clip still asks for a
  // painted frame.
  p.timeline.clips[0].group->layout->background.reset();
  p.timeline.clips[1].group->layout->background.reset();
  EXPECT_EQ(build_frame_scene(p, ms(10), 640, 360).scene.quads.size(), 2u);
}

// Two numbers are packed into one float: sharp depth x 4096 + blur. The blur is scaled by the
// frame unit, 30 x 0.5 = 15, and the depth is counted in steps of four pixels, 0.2 x 1080 / 4 =
// 54. Bokeh is the sign of the whole value, so it is kept only when there is some blur.
TEST(DrawnLayer, LensFocusPacksSharpDepthAndBlur) {
  struct Row {
    const char* name;
    float blur, sharp;
    bool bokeh;
    float unit, height, want;
  };
  // The limits keep the blur below 4096, so that it cannot run into the depth. The largest packed
  // value, 4000 x 4096 + 4095, is still below 2^24, up to which a float holds every whole number.
  // The row with halves gives 2.5 x 4 / 4 = 2.5, which rounds to 3.
  const std::vector<Row> rows = {
      {"blur and sharp depth", 30, 0.2f, false, 0.5f, 1080, 54 * 4096 + 15},
      {"bokeh is negative", 30, 0.2f, true, 0.5f, 1080, -(54 * 4096 + 15)},
      {"bokeh without blur stays positive", 0, 0.2f, true, 1, 1080, 54 * 4096},
      {"sharp depth held to 4000, blur to 4095", 9000, 100, false, 1, 1080, 4000 * 4096 + 4095},
      {"halves round away from zero", 0, 2.5f, false, 1, 4, 3 * 4096},
      {"not numbers count as 0", std::nanf(""), std::nanf(""), true, 1, 1080, 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(lens_focus(r.blur, r.sharp, r.bokeh, r.unit, r.height), r.want) << r.name;
}

TEST(DrawnLayer, RevealEchoGlitchAndLight) {
  // A white square in the middle of a 640 x 360 frame (frame unit 1/3).
  auto square = [](Project& p) -> clip::Clip& {
    // In pixels the square runs from 256 to 384 across and from 108 to 252 down, so its centre is
    // 320, 180 and its half size 64, 72.
    auto& c = add_shape(p, "#FFFFFF", 0, ms(0), ms(5000));
    c.transform.x = 0.4f;
    c.transform.y = 0.3f;
    c.transform.width = 0.2f;
    c.transform.height = 0.4f;
    return c;
  };
  auto glitch_key = [](float v) {
    qm_core::model::animation::Keyframe k;
    k.property = qm_core::model::animation::AnimProp::Glitch;
    k.value = v;
    return k;
  };
  {
    SCOPED_TRACE("a reveal over the placed box; no feather is still half a pixel");
    Project p = qm_core::model::project::new_project("t");
    auto& c = square(p);
    clip::Reveal r;
    r.kind = clip::RevealKind::Iris;
    r.angle = 90;
    r.feather = 0;
    r.invert = true;
    c.reveal = r;
    const auto f = build_frame_scene(p, ms(1000), 640, 360);
    ASSERT_EQ(f.scene.quads.size(), 1u);
    EXPECT_EQ(f.scene.quads[0].mask_box, (draw_list::Vec4{320, 180, 64, 72}));
    // The 2 is the iris and the 16 its inversion, the angle is in radians, and the feather of 0 is
    // raised to half a pixel.
    EXPECT_EQ(f.scene.quads[0].mask, (draw_list::Vec4{2 + 16, 1, 90 * 0.017453292f, 0.5f}));
  }
  {
    SCOPED_TRACE("echoes: at most 8, only those whose time has come, oldest and faintest first");
    Project p = qm_core::model::project::new_project("t");
    auto& c = square(p);
    // Twelve echoes, 500 ms apart, each with half the opacity of the one after it. At 1200 ms the
    // copies fall at 700 and 200 ms; the next would be at -300 ms, before the clip began, and is
    // left out.
    c.echo = clip::Echo{12, ms(500), 0.5f};
    c.keyframes = {};
    // Moving right 0.1 a second, so each echo sits where the square was.
    qm_core::model::animation::Keyframe a, b;
    a.property = b.property = qm_core::model::animation::AnimProp::X;
    a.time = ms(0);
    a.value = 0.3f;
    a.easing = qm_core::model::animation::easing::Linear{};
    b.time = ms(2000);
    b.value = 0.5f;
    c.keyframes = {a, b};
    const auto f = build_frame_scene(p, ms(1200), 640, 360);
    ASSERT_EQ(f.scene.quads.size(), 3u) << "copies at 0.2 s and 0.7 s, then the square";
    // The square moves from 0.3 by 0.1 a second: 0.3 + 0.1 x 0.2 = 0.32, then 0.37 at 0.7 s and
    // 0.42 at 1.2 s. The fainter copies come first so that the square itself lies on top.
    const float want_x[] = {0.32f, 0.37f, 0.42f}, want_alpha[] = {0.25f, 0.5f, 1};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(f.scene.quads[i].rect.x, want_x[i] * 640, 1e-2) << i;
      EXPECT_NEAR(f.scene.quads[i].extra.w, want_alpha[i], 1e-5) << i;
    }
    c.echo->count = 12;
    // At 4900 ms there is time for nine echoes of the twelve, so the limit of eight decides: eight
    // copies and the square make nine quads.
    EXPECT_EQ(build_frame_scene(p, ms(4900), 640, 360).scene.quads.size(), 9u)
        << "8 echoes at most";
    // With the lane's effects off only the square itself draws.
    p.timeline.lanes.push_back({});
    // The lane's settings are found by this key, so it has to match the track and lane of the
    // clip.
    p.timeline.lanes.back().key = {c.track, c.lane_index};
    p.timeline.lanes.back().effects_off = true;
    EXPECT_EQ(build_frame_scene(p, ms(1200), 640, 360).scene.quads.size(), 1u);
  }
  {
    SCOPED_TRACE("a glitch: two tinted copies split sideways, the same within a 50 ms step");
    Project p = qm_core::model::project::new_project("t");
    auto& c = square(p);
    c.keyframes = {glitch_key(0.5f)};
    // u = 0.5 x 14 / 3 px; step 20 of 50 ms covers 1000 to 1049 ms.
    const float u = 0.5f * 14 / 3;
    // Repeats the builder's noise so that the expected positions can be worked out here; a change
    // on either side must be made on both. The arithmetic wraps at 32 bits. The top 24 bits
    // divided by 2^24 fit a float exactly and give a value from -0.5 up to, but not including,
    // 0.5.
    const auto hash = [](std::uint32_t x) {
      const std::uint32_t m = x * 0x9E3779B9u;
      const std::uint32_t h = ((m << 13) | (m >> 19)) * 0x85EBCA6Bu;
      return float(h >> 8) / 16777216.0f - 0.5f;
    };
    // One jitter is shared by both tinted copies, so they stay 2u = 4.67 px apart while they jump
    // together.
    const float r = u * hash(20);
    const auto f = build_frame_scene(p, ms(1000), 640, 360);
    ASSERT_EQ(f.scene.quads.size(), 3u);
    const float x0 = 0.4f * 640;
    EXPECT_NEAR(f.scene.quads[0].rect.x, x0 + r - u, 1e-3);
    EXPECT_NEAR(f.scene.quads[1].rect.x, x0 + r + u, 1e-3);
    // The square itself is the third quad and jumps on its own, since other seeds are used for x
    // and y. It moves at most 0.75u = 1.75 px sideways and 0.15u = 0.35 px up or down.
    EXPECT_NEAR(f.scene.quads[2].rect.x, x0 + hash(20 ^ 0x55) * u * 1.5f, 1e-3);
    EXPECT_NEAR(f.scene.quads[2].rect.y, 0.3f * 360 + hash(20 ^ 0xAA) * u * 0.3f, 1e-3);
    EXPECT_EQ(f.scene.quads[0].fill, (draw_list::Vec4{1, 0.1f, 0.25f, 1}));
    EXPECT_EQ(f.scene.quads[1].fill, (draw_list::Vec4{0.1f, 0.9f, 1, 1}));
    EXPECT_NEAR(f.scene.quads[0].extra.w, 0.7f, 1e-6);
    // 1049 ms is still step 20, so the frame is the same to the bit. At 1050 ms step 21 begins and
    // the noise changes.
    EXPECT_EQ(f.scene.quads, build_frame_scene(p, ms(1049), 640, 360).scene.quads);
    EXPECT_NE(f.scene.quads, build_frame_scene(p, ms(1050), 640, 360).scene.quads);
    // This switch is on the clip; the echo case above uses the one on the lane. Either leaves the
    // plain square.
    c.effects_off = true;
    EXPECT_EQ(build_frame_scene(p, ms(1000), 640, 360).scene.quads.size(), 1u);
  }
  {
    SCOPED_TRACE("in a lit frame a shape is shaded by its plane's depth and its material");
    Project p = qm_core::model::project::new_project("t");
    auto light =
        clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(5000));
    light.content = clip::ClipContent{clip::LightContent{}};
    light.transform.x = light.transform.y = 0.5f;
    p.timeline.clips.push_back(light);
    auto& c = square(p);
    c.transform.z = 216;  // 0.2 canvas heights behind the canvas
    c.material = clip::Material{0.4f, 0.25f, false};
    const auto f = build_frame_scene(p, ms(1000), 640, 360);
    // There are two light passes in this frame. The one over the canvas is 640 px wide, so a width
    // below 600 picks out the one that shades the square.
    const auto lit = std::ranges::find_if(f.scene.quads, [](const draw_list::Shape& q) {
      return q.fx.x == float(draw_list::Paint::LightPass) && q.rect.z < 600;
    });
    ASSERT_NE(lit, f.scene.quads.end());
    // The camera's resting distance of 1.8 plus the layer's 216 / 1080 = 0.2 canvas heights. The
    // next value is that distance divided by 1.8 x 360 px, about 0.0031.
    EXPECT_NEAR(lit->fill.x, 2.0f, 1e-5);
    EXPECT_NEAR(lit->fill.y, 2.0f / (1.8f * 360), 1e-7);
    // Both material values share one float: the whole part 25 comes from 0.25 and the fraction
    // from 0.4. The factor 0.99 keeps a value of 1 from spilling over into the whole part.
    EXPECT_NEAR(lit->fill.z, 25 + 0.4f * 0.99f, 1e-5);
    EXPECT_EQ(f.scene.blend_of(std::size_t(lit - f.scene.quads.begin())), 3.0f);
    // An emissive shape is not shaded, so no small light pass may remain in the frame.
    c.material->emissive = true;
    for (const auto& q : build_frame_scene(p, ms(1000), 640, 360).scene.quads)
      EXPECT_FALSE(q.fx.x == float(draw_list::Paint::LightPass) && q.rect.z < 600);
  }
}

TEST(LayerMotion, LayersBlurAlongTheirMoveAcrossTheShutter) {
  // 180 degrees of shutter: half a frame, read half before and half after the time.
  Project p = qm_core::model::project::new_project("t");
  p.presentation.motion_blur = qm_core::model::presentation::MotionBlur{true, 180, true};
  // 180 of 360 degrees is half the frame time. A frame rate of 0 is treated as 1 so that the
  // division holds.
  const double shutter_s = 0.5 / double(std::max<std::uint32_t>(p.frame_rate, 1));
  // The shutter is cut to whole microseconds before it is halved, and the halving drops a
  // remainder too. At 30 frames a second, for example, 16666 us gives 8333 us on each side of the
  // frame's time. Plain floating point would miss the expected values by a little.
  const float half_s = float(std::int64_t(shutter_s * 1e6) / 2) / 1e6f;
  // Adds a straight move over the first second of the clip. The easing is linear, so the speed is
  // the same throughout and the expected blur is speed times shutter.
  auto moving = [](clip::Clip& c, qm_core::model::animation::AnimProp prop, float from, float to) {
    qm_core::model::animation::Keyframe a, b;
    a.property = b.property = prop;
    a.time = ms(0);
    a.value = from;
    a.easing = qm_core::model::animation::easing::Linear{};
    b.time = ms(1000);
    b.value = to;
    c.keyframes.push_back(a);
    c.keyframes.push_back(b);
  };
  auto& slide = add_shape(p, "#FFFFFF", 0, ms(0), ms(2000));
  slide.transform = {0, 0.4f, 0.1f, 0.2f};
  moving(slide, qm_core::model::animation::AnimProp::X, 0, 0.5f);  // 320 px a second
  auto& still = add_shape(p, "#FFFFFF", 1, ms(0), ms(2000));
  still.transform = {0.7f, 0.4f, 0.1f, 0.2f};
  auto& turning = add_shape(p, "#FFFFFF", 2, ms(0), ms(2000));
  turning.transform = {0.4f, 0.1f, 0.1f, 0.2f};
  moving(turning, qm_core::model::animation::AnimProp::Rotation, 0, 90);  // a quarter turn a second
  auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(10000));
  auto& video = add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(2000));
  video.transform = {0, 0.7f, 0.25f, 0.25f};
  moving(video, qm_core::model::animation::AnimProp::Y, 0.7f, 0.2f);  // 180 px a second upwards

  // Half a second lies in the middle of the moves, so both ends of the shutter fall between the
  // keys.
  const auto f = build_frame_scene(p, ms(500), 640, 360);
  ASSERT_EQ(f.scene.quads.size(), 3u);
  const float across = 2 * half_s;
  EXPECT_NEAR(f.scene.quads[0].motion.x, 320 * across, 1e-3);
  EXPECT_NEAR(f.scene.quads[0].motion.y, 0, 1e-4);
  EXPECT_EQ(f.scene.quads[1].motion, draw_list::Vec4{}) << "a still layer has no blur";
  // A turn is kept apart from the shift, in motion.z and in radians.
  EXPECT_NEAR(f.scene.quads[2].motion.z, 90 * across * 0.017453292f, 1e-5);
  EXPECT_NEAR(f.scene.quads[2].motion.x, 0, 1e-3) << "turning about its own centre";
  ASSERT_EQ(f.scene.videos.size(), 1u);
  EXPECT_NEAR(f.scene.videos[0].motion.x, 0, 1e-3);
  // Negative because y grows downwards and the video moves up.
  EXPECT_NEAR(f.scene.videos[0].motion.y, -180 * across, 1e-3);

  // Motion blur off: nothing moves.
  p.presentation.motion_blur->on = false;
  const auto off = build_frame_scene(p, ms(500), 640, 360);
  for (const auto& q : off.scene.quads) EXPECT_EQ(q.motion, draw_list::Vec4{});
  EXPECT_EQ(off.scene.videos[0].motion, draw_list::Vec4{});
}

TEST(FrameScene, ALayerVideoInADeviceUnderASpotlight) {
  Project p = qm_core::model::project::new_project("t");
  auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(10000));
  auto& v = add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(5000));
  v.transform = {0.2f, 0.2f, 0.6f, 0.6f};
  clip::FrameStyle style;
  style.device = clip::DeviceFrame{};
  style.device->kind = clip::DeviceKind::browser;  // its bar's buttons go over the picture
  style.dim = 2;
  v.frame = style;
  const auto f = build_frame_scene(p, ms(1000), 640, 360);
  using K = SceneKind;
  const auto& order = f.scene.order;
  const auto video = std::ranges::find(order, k(K::Video));
  ASSERT_NE(video, order.end());
  // Counts the quads on either side of the video step, which separates what lies under the picture
  // from what lies over it.
  const auto before = std::count(order.begin(), video, k(K::Quad));
  const auto after = std::count(video, order.end(), k(K::Quad));
  ASSERT_GE(before, 2) << "the dim, then the device's shell";
  EXPECT_GE(after, 1) << "the device's front over the picture";
  // One Quad step for each quad in the list: a quad without a step would never be drawn, and a
  // step too many would read past the list.
  EXPECT_EQ(std::count(order.begin(), order.end(), k(K::Quad)),
            std::ptrdiff_t(f.scene.quads.size()));
  const auto& dim = f.scene.quads[0];
  EXPECT_EQ(dim.rect, (draw_list::Vec4{0, 0, 640, 360}));
  EXPECT_EQ(dim.fill, (draw_list::Vec4{0, 0, 0, 1})) << "a dim of 2 is held to 1";
  // The picture moved into the device's screen, inside the clip's box.
  ASSERT_EQ(f.clip_boxes.size(), 1u);
  const auto& box = f.clip_boxes[0].rect;
  // The clip's box runs from 0.2 to 0.8 across. The small allowance is for float rounding.
  EXPECT_GE(box[0], 0.2f - 1e-4f);
  EXPECT_LE(box[0] + box[2], 0.8f + 1e-4f);

  // Without a device only the dim comes first.
  v.frame->device.reset();
  const auto plain = build_frame_scene(p, ms(1000), 640, 360);
  EXPECT_EQ(plain.scene.order, (std::vector<std::uint8_t>{k(K::Quad), k(K::Video)}));
}

TEST(FrameScene, ALitDeviceIsShadedOnlyWhileItFacesTheViewer) {
  // A phone round a video in a lit frame: the light-shading quad over the clip's box follows
  // it, unless the device is turned away (cos(tilt x) x cos(tilt y) below 0).
  struct Row {
    float rotate_x, rotate_y;
    bool shaded;
  };
  // Pairs on both sides of the turning point. At 89 degrees the product is about 0.017 and at 91
  // about -0.017. Two turns can cancel out: 180 and 180 give 1, and -100 and 100 give about 0.03,
  // so the front shows again.
  const Row rows[] = {{0, 0, true},    {0, 60, true},   {0, 89, true},    {0, 91, false},
                      {0, 180, false}, {120, 0, false}, {180, 180, true}, {-100, 100, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::pair{r.rotate_x, r.rotate_y}));
    Project p = qm_core::model::project::new_project("t");
    auto light =
        clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(5000));
    light.content = clip::ClipContent{clip::LightContent{}};
    light.transform.x = light.transform.y = 0.5f;
    p.timeline.clips.push_back(light);
    auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(10000));
    auto& v = add_video(p, m, clip::TrackKind::Broll, 1, ms(0), ms(5000));
    v.transform = {0.3f, 0.2f, 0.4f, 0.6f};
    v.transform.rotate_x = r.rotate_x;
    v.transform.rotate_y = r.rotate_y;
    clip::FrameStyle style;
    style.device = clip::DeviceFrame{};
    v.frame = style;
    const auto f = build_frame_scene(p, ms(1000), 640, 360);
    // As above, a width below 600 leaves out the light pass over the whole canvas.
    const auto shading = std::ranges::find_if(f.scene.quads, [](const draw_list::Shape& q) {
      return q.fx.x == float(draw_list::Paint::LightPass) && q.rect.z < 600;
    });
    EXPECT_EQ(shading != f.scene.quads.end(), r.shaded);
    // A device turned away has no shading quad, so there is nothing more to compare for that row.
    if (shading == f.scene.quads.end()) continue;
    // Over the clip's box (256 x 216 px at (192, 72)), drawn by multiplying, after the picture.
    EXPECT_NEAR(shading->rect.x + shading->rect.z / 2, 320, 1e-3);
    EXPECT_NEAR(shading->rect.z, 256, 1e-3);
    EXPECT_NEAR(shading->rect.w, 216, 1e-3);
    // The quad takes on the device's tilt in radians, otherwise the shading would not lie on the
    // picture.
    EXPECT_NEAR(shading->fx.z, r.rotate_x * 0.017453292f, 1e-6);
    const std::size_t i = std::size_t(shading - f.scene.quads.begin());
    EXPECT_EQ(f.scene.blend_of(i), 3.0f);
    // The i-th quad of the draw order lies after the picture and everything of the device.
    const auto& order = f.scene.order;
    // quads holds the rectangles and order holds the steps, so the quad's number has to be turned
    // into a step. The loop counts Quad steps until the i-th one; if there is none, at stays at
    // the end of the order.
    std::size_t seen = 0, at = order.size();
    for (std::size_t j = 0; j < order.size(); ++j)
      if (order[j] == k(SceneKind::Quad) && seen++ == i) at = j;
    const auto video = std::size_t(std::ranges::find(order, k(SceneKind::Video)) - order.begin());
    EXPECT_GT(at, video);
    EXPECT_EQ(i + 1, f.scene.quads.size()) << "the last quad of the frame";
  }
}

// A frame drawn from some of the project's clips and clips of its own, as one side of a
// transition is, is the frame of a project that holds just those clips: the frame adds its
// watermark and painted auto layout frames to the list it is given, whichever list that is.
TEST(FrameScene, AListOfClipsDrawsAsAProjectOfThoseClips) {
  Project p = qm_core::model::project::new_project("t");
  const auto& m = add_media(p, "/a.mkv", 640, 360, ms(4000));
  add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(4000));
  add_shape(p, "#FF0000", 0, ms(0), ms(3000));
  add_shape(p, "#00FF00", 1, ms(500), ms(3000));
  qm_core::model::clip::GroupLayout layout;
  layout.direction = qm_core::model::clip::LayoutDirection::row;
  layout.padding = 10;
  layout.background = qm_core::model::clip::GroupBackground{"#112233", std::nullopt, 0, 8};
  for (std::size_t i : {1u, 2u}) {
    qm_core::model::clip::ClipGroup g;
    g.id = qm_core::GroupId::random();
    g.layout = layout;
    p.timeline.clips[i].group = g;
  }
  // Both shapes now share the first shape's group, id included, so the painted frame has two
  // members and its size depends on which of them are in the list.
  p.timeline.clips[2].group = p.timeline.clips[1].group;
  qm_core::model::watermark::Watermark w;
  w.source = qm_core::model::watermark::WatermarkSource::Text{"Draft"};
  p.presentation.watermark = w;
  clip::Clip extra = p.timeline.clips[2];  // one of the frame's own: a side run on past its cut
  // A new id, because the copy stands beside its original in the same frame, and a start of 0, so
  // that it already shows at 0 ms, where the original does not.
  extra.id = ClipId::random();
  extra.start = ms(0);
  // Worked out once from the whole project and then used with every list, so the facts must not
  // depend on which clips are drawn.
  const FrameFacts facts = frame_facts(p);
  // The lists below hold pointers into this vector, so no clip may be added to p from here on.
  const auto& own = p.timeline.clips;
  // Covers the full project, a list without the framed video, half of the group together with the
  // extra clip, the extra clip alone, and an empty list, in which the watermark is what is left to
  // draw.
  const std::vector<std::vector<const clip::Clip*>> lists = {
      {&own[0], &own[1], &own[2]}, {&own[1], &own[2]}, {&own[0], &own[2], &extra}, {&extra}, {},
  };
  for (const auto& list : lists)
    for (const Time at : {ms(0), ms(1000)}) {
      // The reference project keeps all settings, the watermark among them, and swaps its clips
      // for those of the list in the same order, as order decides between equal starts.
      Project holding = p;
      holding.timeline.clips.clear();
      for (const clip::Clip* c : list) holding.timeline.clips.push_back(*c);
      EXPECT_TRUE(same_frames(build_frame_scene(FrameProject(p, facts, list), at, 640, 360),
                              build_frame_scene(holding, at, 640, 360)))
          << list.size() << " clips at " << at.us;
    }
  // Without a list, FrameProject stands for all clips of the project and must match the plain
  // call.
  EXPECT_TRUE(same_frames(build_frame_scene(FrameProject(p, facts), ms(1000), 640, 360),
                          build_frame_scene(p, ms(1000), 640, 360)));
}

}  // namespace
}  // namespace qm_engine::scene
