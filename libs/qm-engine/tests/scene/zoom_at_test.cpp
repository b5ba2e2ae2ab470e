// Zoom blocks as the window of the picture they show: before, during the move in, holding,
// during the move out and after; chained blocks, cuts, the cursor, edges; the framed
// recording's view in the frame scene; and the smear and faded blacks of the transitions at its
// edges. Numbers worked out by hand from the block and transition values.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>

#include "decode/media_tools.hpp"
#include "looks/zoom_window.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"
#include "scene/zoom_at.hpp"

namespace qm_engine::scene {
namespace {

using namespace testing;
namespace zoom = qm_core::model::zoom;
using zoom::ZoomMotion;

zoom::ZoomBlock block(std::int64_t start_ms, std::int64_t end_ms, float x, float y, float strength,
                      ZoomMotion motion = ZoomMotion::basic, std::optional<float> entry = 1.0f,
                      std::optional<float> exit = 0.5f) {
  zoom::ZoomBlock b;
  b.id = qm_core::ZoomId::random();
  b.range = {ms(start_ms), ms(end_ms)};
  b.target_x = x;
  b.target_y = y;
  b.strength = strength;
  b.motion = motion;
  b.entry = entry;
  b.exit = exit;
  return b;
}

void expect_rect(const ZoomRect& got, const ZoomRect& want, const std::string& what) {
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " [" << i << "]";
}

constexpr ZoomRect whole{0, 0, 1, 1};
// Strength 2 at (0.25, 0.5): half the picture each way, its left edge held at 0.
constexpr ZoomRect left_half{0, 0.25f, 0.5f, 0.5f};
// Halfway up or down the ramp the zoom factor is 1.5: a window of 2/3, its corner headed
// straight for left_half's.
constexpr ZoomRect halfway{0, 1 / 6.0f, 2 / 3.0f, 2 / 3.0f};

TEST(ZoomAt, OneBlockInHoldAndOut) {
  // 1 s to 5 s, linear, 1 s in and 0.5 s out.
  const std::vector<zoom::ZoomBlock> blocks{block(1000, 5000, 0.25f, 0.5f, 2)};
  const struct {
    std::int64_t at_ms;
    ZoomRect want;
  } rows[] = {{500, whole},      {1000, whole},     {1500, halfway}, {2000, left_half},
              {3000, left_half}, {4500, left_half}, {4750, halfway}, {5000, whole}};
  for (const auto& r : rows)
    expect_rect(zoom_at(blocks, ms(r.at_ms), std::nullopt), r.want,
                std::to_string(r.at_ms) + " ms");
}

TEST(ZoomAt, FramingRules) {
  struct Case {
    const char* what;
    std::vector<zoom::ZoomBlock> blocks;
    std::int64_t at_ms;
    std::optional<std::array<float, 2>> cursor;
    ZoomRect want;
  };
  auto follow = block(0, 4000, 0.25f, 0.5f, 2);
  follow.follow_cursor = true;
  auto eased = block(0, 4000, 0.5f, 0.5f, 2, ZoomMotion::smooth, std::nullopt, std::nullopt);
  auto nan = block(0, 4000, 0.5f, 0.5f, 2);
  nan.strength = std::numeric_limits<float>::quiet_NaN();
  auto lost = block(0, 4000, 0.5f, 0.5f, 2);
  lost.target_x = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"a corner target keeps the window inside the picture",
       {block(0, 4000, 0.9f, 0.95f, 4)},
       2000,
       std::nullopt,
       {0.75f, 0.75f, 0.25f, 0.25f}},
      {"following the cursor centres on it",
       {follow},
       2000,
       std::array<float, 2>{0.5f, 0.5f},
       {0.25f, 0.25f, 0.5f, 0.5f}},
      {"following without a cursor keeps the target", {follow}, 2000, std::nullopt, left_half},
      {"a cut is at full framing from its first instant",
       {block(1000, 2000, 0.5f, 0.5f, 2, ZoomMotion::cut)},
       1000,
       std::nullopt,
       {0.25f, 0.25f, 0.5f, 0.5f}},
      {"... to its last",
       {block(1000, 2000, 0.5f, 0.5f, 2, ZoomMotion::cut)},
       1999,
       std::nullopt,
       {0.25f, 0.25f, 0.5f, 0.5f}},
      {"the motion's own time and curve: halfway at half of smooth's 0.6 s",
       {eased},
       300,
       std::nullopt,
       {1 / 6.0f, 1 / 6.0f, 2 / 3.0f, 2 / 3.0f}},
      {"a following cursor that isn't a number is no cursor",
       {follow},
       2000,
       std::array<float, 2>{std::numeric_limits<float>::quiet_NaN(), 0.5f},
       left_half},
      {"a strength that isn't a number shows everything", {nan}, 2000, std::nullopt, whole},
      {"a target that isn't finite aims at the middle",
       {lost},
       2000,
       std::nullopt,
       {0.25f, 0.25f, 0.5f, 0.5f}},
      {"an empty block is ignored", {block(1000, 1000, 0.5f, 0.5f, 2)}, 1000, std::nullopt, whole},
  };
  for (const Case& c : cases) expect_rect(zoom_at(c.blocks, ms(c.at_ms), c.cursor), c.want, c.what);
}

TEST(ZoomAt, ChainedBlocksMoveWithoutZoomingOut) {
  // A holds the left half until 3 s; B, a slide, starts 50 ms later on the right half: no exit
  // for A, the gap holds A's framing, and B pans from A's target over its 1 s entry.
  const ZoomRect right_half{0.5f, 0.25f, 0.5f, 0.5f};
  const std::vector<zoom::ZoomBlock> chain{block(1000, 3000, 0.25f, 0.5f, 2),
                                           block(3050, 5100, 0.75f, 0.5f, 2, ZoomMotion::slide)};
  expect_rect(zoom_at(chain, ms(2900), std::nullopt), left_half, "no exit before the next block");
  expect_rect(zoom_at(chain, ms(3020), std::nullopt), left_half, "the gap holds");
  expect_rect(zoom_at(chain, ms(3550), std::nullopt), {0.25f, 0.25f, 0.5f, 0.5f}, "halfway across");
  expect_rect(zoom_at(chain, ms(4200), std::nullopt), right_half, "B holds");
  expect_rect(zoom_at(chain, ms(4850), std::nullopt), {1 / 3.0f, 1 / 6.0f, 2 / 3.0f, 2 / 3.0f},
              "B zooms out");

  // A neighbour that isn't a slide or a cut doesn't chain: A zooms out, the gap shows all.
  const std::vector<zoom::ZoomBlock> plain{block(1000, 3000, 0.25f, 0.5f, 2),
                                           block(3050, 5100, 0.75f, 0.5f, 2)};
  expect_rect(zoom_at(plain, ms(2750), std::nullopt), halfway, "A zooms out before a plain zoom");
  expect_rect(zoom_at(plain, ms(3020), std::nullopt), whole, "no hold before a plain zoom");

  // 200 ms apart they are two zooms: A zooms out, the gap shows everything.
  const std::vector<zoom::ZoomBlock> apart{block(1000, 3000, 0.25f, 0.5f, 2),
                                           block(3200, 5000, 0.75f, 0.5f, 2)};
  expect_rect(zoom_at(apart, ms(2750), std::nullopt), halfway, "A zooms out");
  expect_rect(zoom_at(apart, ms(3100), std::nullopt), whole, "the gap");
}

// The framed recording's view is its own crop with the zoom window inside it.
TEST(ZoomAt, FramedRecordingShowsTheWindowInsideItsCrop) {
  const auto log = qm_test::media::work_dir() / "zoom-input.json";
  std::ofstream(log) << R"({"rect":[0,0,1920,1080],"moves":[[0,0.5,0.75]]})";
  struct Case {
    const char* what;
    bool follow;
    std::int64_t at_ms;
    std::array<float, 4> view;
  };
  // Crop 0.1 off each side: the view is (0.1, 0, 0.8, 1) before any zoom.
  const Case cases[] = {
      {"before the zoom", false, 500, {0.1f, 0, 0.8f, 1}},
      {"holding: the left half of the crop", false, 2500, {0.1f, 0.25f, 0.4f, 0.5f}},
      {"moving in", false, 1500, {0.1f, 1 / 6.0f, 0.8f * 2 / 3.0f, 2 / 3.0f}},
      // The pointer at (0.5, 0.75) of the recording is (0.5, 0.75) of the cropped view; the
      // window centred there reaches the bottom edge and stops.
      {"following the recording's pointer", true, 2500, {0.3f, 0.5f, 0.4f, 0.5f}},
  };
  for (const Case& c : cases) {
    Project p = qm_core::model::project::new_project("zoom");
    auto& m = add_media(p, "/x/rec.mp4", 1920, 1080, ms(10000));
    m.input = log.string();
    add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(6000)).crop =
        clip::Crop{0.1f, 0, 0.1f, 0};
    auto b = block(1000, 5000, 0.25f, 0.5f, 2);
    b.follow_cursor = c.follow;
    p.timeline.zooms.push_back(b);
    const FrameScene f = build_frame_scene(p, ms(c.at_ms), 1920, 1080);
    ASSERT_TRUE(f.focus_request) << c.what;
    const auto& v = f.framed_camera.view;
    expect_rect({v.x, v.y, v.z, v.w}, c.view, c.what);
    ASSERT_FALSE(f.clip_boxes.empty());
    expect_rect(f.clip_boxes[0].source, c.view, std::string(c.what) + ": the box's source");
  }
}

// The framed recording shows exactly the looks' zoom window, through a curved ramp in and out,
// a hold, and a second block that slides on from the first.
TEST(ZoomAt, FramedViewIsTheZoomWindow) {
  auto first = block(1000, 4000, 0.7f, 0.3f, 2.5f, ZoomMotion::cinematic, 0.8f, 0.6f);
  auto second = block(4040, 6000, 0.2f, 0.8f, 1.5f, ZoomMotion::slide, 0.5f, 0.5f);
  const std::vector<zoom::ZoomBlock> blocks{first, second};
  for (const std::int64_t at : {1000, 1250, 1500, 2500, 3990, 4020, 4200, 5000, 5800, 6100}) {
    Project p = qm_core::model::project::new_project("agree");
    auto& m = add_media(p, "/x/rec.mp4", 1920, 1080, ms(10000));
    add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(7000));
    p.timeline.zooms = blocks;
    const FrameScene f = build_frame_scene(p, ms(at), 1920, 1080);
    ASSERT_TRUE(f.focus_request) << at;
    const looks::ZoomWindow w = looks::zoom_window_at(blocks, ms(at), std::nullopt);
    const auto& v = f.framed_camera.view;
    expect_rect({v.x, v.y, v.z, v.w}, {w.x, w.y, w.w, w.h}, std::to_string(at) + " ms");
  }
  // The ramp really moves: entry, hold and exit differ.
  const auto size = [&](std::int64_t at) {
    return looks::zoom_window_at(blocks, ms(at), std::nullopt).w;
  };
  EXPECT_GT(size(1250), size(2500));
  EXPECT_NEAR(size(2500), 0.4f, 1e-6f);
  EXPECT_LT(size(5000), size(5800));
}

// With the framed recording's own pointer missing, the zoom follows the recording whose pointer
// is on screen: that clip's view takes the window, the framed video shows its whole crop.
TEST(ZoomAt, AnotherRecordingsPointerTakesTheZoom) {
  const auto log = qm_test::media::work_dir() / "pointer-input.json";
  std::ofstream(log) << R"({"rect":[0,0,1920,1080],"moves":[[0,0.5,0.75]]})";
  for (const bool follow : {false, true}) {
    Project p = qm_core::model::project::new_project("pointer");
    auto& framed_media = add_media(p, "/x/rec.mp4", 1920, 1080, ms(10000));
    add_video(p, framed_media, clip::TrackKind::Screen, 0, ms(0), ms(6000));
    auto& other = add_media(p, "/x/other.mp4", 1920, 1080, ms(10000));
    other.input = log.string();
    auto& small = add_video(p, other, clip::TrackKind::Screen, 1, ms(0), ms(6000));
    small.transform.x = 0.6f;
    small.transform.y = 0.6f;
    small.transform.width = 0.3f;
    small.transform.height = 0.3f;
    small.placed = true;
    const ClipId small_id = small.id;
    auto b = block(1000, 5000, 0.25f, 0.5f, 2);
    b.follow_cursor = follow;
    p.timeline.zooms.push_back(b);
    const FrameScene f = build_frame_scene(p, ms(2500), 1920, 1080);
    const auto& v = f.framed_camera.view;
    expect_rect({v.x, v.y, v.z, v.w}, whole, "the framed video is left whole");
    const auto box = std::find_if(f.clip_boxes.begin(), f.clip_boxes.end(),
                                  [&](const ClipBox& c) { return c.clip == small_id; });
    ASSERT_NE(box, f.clip_boxes.end());
    expect_rect(box->source, follow ? ZoomRect{0.25f, 0.5f, 0.5f, 0.5f} : left_half,
                follow ? "following its pointer" : "at the block's target");
  }
}

// Two recordings back to back on one lane, the second coming in with a 400 ms transition: the
// framed video smears sideways (whip pan) or fades its blacks (dips) around the cut.
TEST(FramedEdgeTransitions, SmearAndFadedBlacksAroundTheCut) {
  using clip::TransitionKind;
  struct Case {
    TransitionKind kind;
    std::int64_t at_ms;
    float motion_x, faded;
  };
  const Case cases[] = {
      // p = 1 - 100/400 = 0.75: 0.35 x 640 x 0.75^3, to the left before the cut.
      {TransitionKind::whip_pan, 1900, -0.35f * 640 * 0.421875f, 0},
      {TransitionKind::whip_pan, 2000, 0.35f * 640, 0},  // at the cut, p = 1
      {TransitionKind::whip_pan, 2100, 0.35f * 640 * 0.421875f, 0},
      {TransitionKind::whip_pan, 2400, 0, 0},  // p = 0 adds nothing
      // p = 0.875: ((0.875 - 0.6) / 0.4)^2.
      {TransitionKind::dip_black, 1950, 0, 0.47265625f},
      {TransitionKind::dip_white, 2050, 0, 0.47265625f},
      {TransitionKind::dip_black, 1700, 0, 0},  // p = 0.25 is under 0.6
      {TransitionKind::dissolve, 1950, 0, 0},
  };
  for (const Case& c : cases) {
    Project p = qm_core::model::project::new_project("edges");
    auto& m = add_media(p, "/x/rec.mp4", 1920, 1080, ms(10000));
    add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(2000));
    auto& second = add_video(p, m, clip::TrackKind::Screen, 0, ms(2000), ms(2000));
    clip::ClipTransition t;
    t.kind = c.kind;
    t.duration = ms(400);
    second.transition_in = t;
    const FrameScene f = build_frame_scene(p, ms(c.at_ms), 640, 360);
    ASSERT_TRUE(f.focus_request);
    const std::string what = std::to_string(int(c.kind)) + " at " + std::to_string(c.at_ms) + " ms";
    EXPECT_NEAR(f.framed_camera.motion.x, c.motion_x, 1e-3f) << what;
    EXPECT_NEAR(f.framed_camera.fx.w, c.faded, 1e-6f) << what;
  }
}

}  // namespace
}  // namespace qm_engine::scene

namespace qm_engine::scene {
namespace {

// A clip that zooms its whole frame: the frame grows so the zoom window fills the clip's
// rectangle, the view stays whole and the corners grow with the frame.
TEST(ZoomAt, WholeFrameZoomEnlargesTheFrameInsteadOfTheView) {
  struct Case {
    const char* what;
    std::int64_t at_ms;
    std::array<float, 4> frame;  // clip space: centre x, centre y (up), half width, half height
  };
  // Holding at left_half: twice the size, its left edge and the window's top where the clip's are.
  const Case cases[] = {
      {"before the zoom", 500, {0, 0, 1, 1}},
      {"holding", 2500, {1, 0, 2, 2}},
      {"moving in, window 2/3", 1500, {0.5f, 0, 1.5f, 1.5f}},
  };
  for (const Case& c : cases) {
    for (const bool whole_frame : {false, true}) {
      const std::string what = std::string(c.what) + (whole_frame ? ", whole frame" : ", view");
      Project p = qm_core::model::project::new_project("zoom");
      auto& v = add_video(p, add_media(p, "/x/rec.mp4", 1920, 1080, ms(10000)),
                          clip::TrackKind::Screen, 0, ms(0), ms(6000));
      v.zoom_whole_frame = whole_frame;
      p.timeline.zooms.push_back(block(1000, 5000, 0.25f, 0.5f, 2));
      const FrameScene f = build_frame_scene(p, ms(c.at_ms), 1920, 1080);
      const auto& cam = f.framed_camera;
      if (whole_frame) {
        expect_rect({cam.frame.x, cam.frame.y, cam.frame.z, cam.frame.w}, c.frame, what);
        expect_rect({cam.view.x, cam.view.y, cam.view.z, cam.view.w}, whole, what + ": view");
        const float hw = c.frame[2];
        expect_rect(f.clip_boxes[0].rect,
                    {(c.frame[0] + 1) / 2 - hw / 2, (1 - c.frame[1]) / 2 - hw / 2, hw, hw},
                    what + ": box");
      } else {
        expect_rect({cam.frame.x, cam.frame.y, cam.frame.z, cam.frame.w}, {0, 0, 1, 1}, what);
      }
    }
  }
}

TEST(ZoomAt, WholeFrameZoomGrowsTheCorners) {
  auto corners_at = [](bool whole_frame) {
    Project p = qm_core::model::project::new_project("zoom");
    auto& v = add_video(p, add_media(p, "/x/rec.mp4", 1920, 1080, ms(10000)),
                        clip::TrackKind::Screen, 0, ms(0), ms(6000));
    v.zoom_whole_frame = whole_frame;
    clip::FrameStyle style;
    style.mask = clip::FrameMask::rounded;
    style.corner_radius = 24;
    style.corners = std::array<float, 4>{8, 16, 24, 32};
    v.frame = style;
    p.timeline.zooms.push_back(block(1000, 5000, 0.25f, 0.5f, 2));
    const auto cam = build_frame_scene(p, ms(2500), 1920, 1080).framed_camera;
    return std::array<float, 5>{cam.out.z, cam.corners.x, cam.corners.y, cam.corners.z,
                                cam.corners.w};
  };
  const auto plain = corners_at(false), grown = corners_at(true);
  EXPECT_GT(plain[0], 0);
  for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_NEAR(grown[i], 2 * plain[i], 1e-3f) << i;
}

}  // namespace
}  // namespace qm_engine::scene
