// A focus that follows a recording's pointer: the path it travels, worked out by hand from a
// small input log, its cache, and the points a "make focus keys" edit sent without any takes.

#include "qm/engine/scene/focus_follow.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "decode/media_tools.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/engine/caches/caches.hpp"
#include "qm/engine/scene/recorded_input.hpp"
#include "scene/adjustment_layers.hpp"
#include "scene/input_overlay.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace qm_engine::scene::testing;
namespace focus = qm_core::model::focus;
using qm_core::commands::clip::clip_set_focus::ClipFocusBakeFollow;
using qm_core::commands::clip::clip_set_focus::FocusSample;

// The pointer goes from (0.2, 0.4) to (0.6, 0.8) over the recording's first second; clicks
// land at 0.3 s on (0.9, 0.1) and at 0.7 s on (0.3, 0.5).
struct Recording {
  Project project = qm_core::model::project::new_project("follow");
  ClipId clip;
};

Recording recording(focus::FocusFollow follow) {
  Recording r;
  const auto log = (qm_test::media::work_dir() / "input.json").string();
  std::ofstream(log) << R"({"moves":[[0,0.2,0.4],[1000000,0.6,0.8]],)"
                     << R"("clicks":[[300000,320000,0.9,0.1,0],[700000,720000,0.3,0.5,0]]})";
  auto& m = add_media(r.project, "/rec/screen.mp4", 1920, 1080, Time{5'000'000});
  m.input = log;
  auto& c = add_video(r.project, m, clip::TrackKind::Screen, 0, Time{2'000'000}, Time{500'000});
  c.source_in = Time{200'000};
  focus::Focus f;
  f.follow = follow;
  f.smoothing = 0;
  c.focus = f;
  r.clip = c.id;
  return r;
}

const clip::Clip& clip_of(const Recording& r) { return *r.project.timeline.find_clip(r.clip); }

void expect_path(const FocusPath& got, const std::vector<TimedPoint>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].t, want[i].t) << what << " " << i;
    EXPECT_NEAR(got[i].x, want[i].x, 1e-5) << what << " " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-5) << what << " " << i;
  }
}

TEST(FocusFollow, PathOfThePointerOrTheClicksInTheCroppedPicture) {
  {
    const auto r = recording(focus::FocusFollow::Pointer);
    const auto path = focus_follow_path(r.project, clip_of(r));
    ASSERT_TRUE(path);
    // Ten points a second over the clip's half second: media 0.2 s to 0.7 s.
    expect_path(*path,
                {{0, 0.28f, 0.48f},
                 {100'000, 0.32f, 0.52f},
                 {200'000, 0.36f, 0.56f},
                 {300'000, 0.40f, 0.60f},
                 {400'000, 0.44f, 0.64f},
                 {500'000, 0.48f, 0.68f}},
                "the pointer");
  }
  {
    auto r = recording(focus::FocusFollow::Pointer);
    auto& c = r.project.timeline.clips.back();
    c.crop = clip::Crop{0.2f, 0, 0.2f, 0.5f};  // x 0.2 .. 0.8, y 0 .. 0.5
    const auto path = focus_follow_path(r.project, c);
    ASSERT_TRUE(path);
    ASSERT_EQ(path->size(), 6u);
    EXPECT_NEAR(path->front().x, (0.28f - 0.2f) / 0.6f, 1e-5);
    EXPECT_NEAR(path->front().y, 0.96f, 1e-5);
    EXPECT_EQ(path->back().y, 1.0f) << "held inside the picture";
  }
  {
    const auto r = recording(focus::FocusFollow::Clicks);
    const auto path = focus_follow_path(r.project, clip_of(r));
    ASSERT_TRUE(path);
    // Nothing before the first click at 0.3 s (local 0.1 s); the second lands at local 0.5 s.
    expect_path(*path,
                {{100'000, 0.9f, 0.1f},
                 {200'000, 0.9f, 0.1f},
                 {300'000, 0.9f, 0.1f},
                 {400'000, 0.9f, 0.1f},
                 {500'000, 0.3f, 0.5f}},
                "the clicks");
  }
  {
    auto r = recording(focus::FocusFollow::Off);
    EXPECT_FALSE(focus_follow_path(r.project, clip_of(r))) << "following is off";
    r.project.media.front().input.reset();
    r.project.timeline.clips.back().focus->follow = focus::FocusFollow::Pointer;
    EXPECT_FALSE(focus_follow_path(r.project, clip_of(r))) << "no input recording";
  }
}

// A frame's thread gets the tracks while the frame is built: the focus evaluates on the path,
// eased between its points, and what the thread had before comes back afterwards.
TEST(FocusFollow, FramesEvaluateTheFocusOnItsPathWhileTheyAreBuilt) {
  auto r = recording(focus::FocusFollow::Pointer);
  const clip::Clip& c = clip_of(r);
  const clip::Clip* clips[] = {&c};
  {
    const FollowTracksInPlace outer(r.project, clips);
    EXPECT_NEAR(clip::focus_at(c, Time{100'000})->x, 0.32f, 1e-5);
    EXPECT_NEAR(clip::focus_at(c, Time{150'000})->y, 0.54f, 1e-5) << "half way, eased";
    {
      // Clips without a path leave the thread's tracks alone.
      const FollowTracksInPlace none(r.project, {});
      EXPECT_NEAR(clip::focus_at(c, Time{100'000})->x, 0.32f, 1e-5);
    }
    {
      // A frame built meanwhile (a side of a transition, a preview strip) puts its own in place
      // and gives these back.
      auto other = recording(focus::FocusFollow::Clicks);
      const clip::Clip* theirs[] = {&clip_of(other)};
      other.project.timeline.clips.back().id = c.id;
      const FollowTracksInPlace inner(other.project, theirs);
      EXPECT_NEAR(clip::focus_at(c, Time{100'000})->x, 0.9f, 1e-5) << "the last click";
    }
    EXPECT_NEAR(clip::focus_at(c, Time{100'000})->x, 0.32f, 1e-5);
  }
  EXPECT_EQ(clip::focus_at(c, Time{100'000})->x, c.focus->x) << "gone with the frame";

  // A frame of the whole project draws the focus where the path has it, and leaves the thread
  // as it found it.
  auto still = recording(focus::FocusFollow::Off);
  const auto followed = build_frame_scene(r.project, Time{2'100'000}, 160, 90);
  const auto own = build_frame_scene(still.project, Time{2'100'000}, 160, 90);
  EXPECT_NE(followed.scene.ramps, own.scene.ramps);
  EXPECT_EQ(clip::focus_at(c, Time{100'000})->x, c.focus->x);
}

TEST(FocusFollow, KeysCountTheClipsShapeNotItsPlace) {
  const auto r = recording(focus::FocusFollow::Pointer);
  const clip::Clip base = clip_of(r);
  const std::string log = "/rec/input.json";
  const auto key = focus_path_key(base, log);
  struct Case {
    const char* what;
    void (*change)(clip::Clip&);
    bool same;
  };
  for (const Case& c : {
           Case{"another lane", [](clip::Clip& x) { x.lane_index = 3; }, true},
           Case{"another start", [](clip::Clip& x) { x.start = Time{9'000'000}; }, true},
           Case{"speed", [](clip::Clip& x) { x.speed = 2; }, false},
           Case{"duration", [](clip::Clip& x) { x.duration = Time{400'000}; }, false},
           Case{"source in", [](clip::Clip& x) { x.source_in = Time{1}; }, false},
           Case{"reversed", [](clip::Clip& x) { x.reverse = true; }, false},
           Case{"cropped", [](clip::Clip& x) { x.crop = clip::Crop{0.1f, 0, 0, 0}; }, false},
           Case{"following clicks",
                [](clip::Clip& x) { x.focus->follow = focus::FocusFollow::Clicks; }, false},
           Case{"smoother", [](clip::Clip& x) { x.focus->smoothing = 0.5f; }, false},
       }) {
    clip::Clip changed = base;
    c.change(changed);
    EXPECT_EQ(focus_path_key(changed, log) == key, c.same) << c.what;
  }
  EXPECT_NE(focus_path_key(base, "/rec/other.json"), key) << "another log";
}

// Each caches' owner works its paths out for itself: a renderer's cache is not another's, nor
// the process's.
TEST(FocusFollow, EachOwnerKeepsItsOwnPaths) {
  auto r = recording(focus::FocusFollow::Pointer);
  const auto& c = r.project.timeline.clips.back();
  caches::Caches mine, other;
  std::shared_ptr<const FocusPath> first;
  {
    const caches::Bound bound(mine);
    first = focus_follow_path(r.project, c);
    ASSERT_TRUE(first);
    EXPECT_EQ(focus_follow_path(r.project, c), first) << "kept";
    EXPECT_EQ(focus_path_cache_size(), 1u);
  }
  const caches::Bound bound(other);
  EXPECT_EQ(focus_path_cache_size(), 0u);
  const auto second = focus_follow_path(r.project, c);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first) << "worked out again";
  EXPECT_EQ(*second, *first);
}

TEST(FocusFollow, TheCacheEmptiesWhenItWouldPassSixtyFiveEntries) {
  auto r = recording(focus::FocusFollow::Pointer);
  auto& c = r.project.timeline.clips.back();
  std::int64_t in = 1;
  const auto insert_new = [&] {
    c.source_in = Time{in++};
    ASSERT_TRUE(focus_follow_path(r.project, c));
  };
  // Whatever the cache already holds, fill it to 65 with paths of its own.
  for (int i = 0; i < 70 && focus_path_cache_size() < 65; ++i) insert_new();
  ASSERT_EQ(focus_path_cache_size(), 65u) << "the 65th joins the others";
  const auto again = focus_follow_path(r.project, c);
  EXPECT_EQ(focus_path_cache_size(), 65u) << "a hit stores nothing";
  insert_new();
  EXPECT_EQ(focus_path_cache_size(), 1u) << "the 66th empties the cache first";
  c.source_in = Time{in - 2};
  EXPECT_NE(focus_follow_path(r.project, c), again) << "emptied: worked out again";
}

TEST(FocusFollow, MakeKeysWithoutPointsTakesThePath) {
  auto r = recording(focus::FocusFollow::Pointer);
  ClipFocusBakeFollow bake{r.clip, {}};
  prefill_focus_bake(bake, r.project);
  ASSERT_EQ(bake.path.size(), 6u);
  EXPECT_EQ(bake.path[1].at, 100'000);
  EXPECT_NEAR(bake.path[1].x, 0.32f, 1e-5);
  EXPECT_NEAR(bake.path[1].y, 0.52f, 1e-5);

  ClipFocusBakeFollow given{r.clip, {{0, 0.5f, 0.5f}}};
  prefill_focus_bake(given, r.project);
  EXPECT_EQ(given.path, (std::vector<FocusSample>{{0, 0.5f, 0.5f}})) << "points sent are kept";

  ClipFocusBakeFollow unknown{ClipId::random(), {}};
  prefill_focus_bake(unknown, r.project);
  EXPECT_TRUE(unknown.path.empty());

  // A focus layer from 2.1 s to 2.3 s over the recording: the recording's path from the layer's
  // start, and only the layer's own span.
  auto layer = clip::Clip::make(clip::ClipKind::Shape, clip::TrackKind::Shapes, Time{2'100'000},
                                Time{200'000});
  layer.content = clip::ClipContent{clip::ClipContent::FocusLayer{}};
  focus::Focus f;
  f.follow = focus::FocusFollow::Pointer;
  f.smoothing = 0;
  layer.focus = f;
  r.project.timeline.clips.push_back(layer);
  ClipFocusBakeFollow layered{layer.id, {}};
  prefill_focus_bake(layered, r.project);
  ASSERT_EQ(layered.path.size(), 3u);
  EXPECT_EQ(layered.path[0].at, 0);
  EXPECT_NEAR(layered.path[0].x, 0.32f, 1e-5) << "the recording at media 0.3 s";
  EXPECT_EQ(layered.path[2].at, 200'000);
  EXPECT_NEAR(layered.path[2].x, 0.40f, 1e-5);

  // No recording under the clip: the edit keeps its empty list.
  r.project.media.front().input.reset();
  ClipFocusBakeFollow none{r.clip, {}};
  prefill_focus_bake(none, r.project);
  EXPECT_TRUE(none.path.empty());
}

// A focus layer over a recording that follows its pointer keeps its sharp spot on the pointer
// where the recording is drawn: inset, cropped and zoomed, not at the pointer's share of the
// whole canvas.
TEST(FocusFollow, AFocusLayerFindsThePointerWhereTheRecordingIsDrawn) {
  auto r = recording(focus::FocusFollow::Pointer);
  {
    auto& rec = r.project.timeline.clips.back();
    rec.focus.reset();
    rec.transform = {0.25f, 0.25f, 0.5f, 0.5f};
  }
  auto layer = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, Time{2'000'000},
                                Time{500'000});
  layer.content = clip::ClipContent{clip::FocusLayerContent{}};
  focus::Focus f;
  f.shape = focus::FocusShape::Spot;
  f.follow = focus::FocusFollow::Pointer;
  f.smoothing = 0;
  layer.focus = f;
  r.project.timeline.clips.push_back(layer);

  constexpr std::uint32_t W = 160, H = 90;
  auto focus_of = [&](const FrameScene& frame) {
    EXPECT_EQ(frame.scene.ramps.size(), 1u);
    return frame.scene.ramps.empty()
               ? std::array<float, 2>{-1, -1}
               : std::array{frame.scene.ramps[0].focus.x, frame.scene.ramps[0].focus.y};
  };
  {
    // At 2.1 s the pointer is at (0.32, 0.52) of the recording, drawn in the middle quarter of
    // the canvas: (0.25 + 0.5 x 0.32, 0.25 + 0.5 x 0.52).
    const auto frame = build_frame_scene(r.project, Time{2'100'000}, W, H);
    ASSERT_EQ(frame.clip_boxes.size(), 1u);
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(frame.clip_boxes[0].rect[i], (std::array{0.25f, 0.25f, 0.5f, 0.5f})[i], 1e-6);
    const auto at = focus_of(frame);
    EXPECT_NEAR(at[0], 0.41f, 1e-5);
    EXPECT_NEAR(at[1], 0.51f, 1e-5);
  }
  {
    // Cropped to x 0.2 .. 0.8 and y 0 .. 0.75 and fitted into the top right quarter: the point
    // lands where the recording's pointer is drawn.
    auto& rec = r.project.timeline.clips[r.project.timeline.clips.size() - 2];
    rec.transform = {0.5f, 0, 0.5f, 0.5f};
    rec.crop = clip::Crop{0.2f, 0, 0.2f, 0.25f};
    const auto frame = build_frame_scene(r.project, Time{2'300'000}, W, H);
    const auto log = input_log::input_log_cached(*r.project.media.front().input);
    ASSERT_TRUE(log);
    const auto pointer =
        pointer_on_frame(*log, 500'000, std::nullopt, placement_of(frame.framed_camera), 1.8f,
                         false, 0, float(W), float(H));
    ASSERT_TRUE(pointer);
    const auto at = focus_of(frame);
    EXPECT_NEAR(at[0] * W, (*pointer)[0], 0.01f);
    EXPECT_NEAR(at[1] * H, (*pointer)[1], 0.01f);
    EXPECT_GT(at[0], 0.5f)
        << "in the recording's quarter, not at the pointer's share of the canvas";
  }
  {
    // Without a recording under it the point stays a share of the canvas.
    auto p = r.project;
    p.timeline.clips.erase(p.timeline.clips.end() - 2);
    const auto frame = build_frame_scene(p, Time{2'100'000}, W, H);
    EXPECT_EQ(focus_of(frame), (std::array{0.5f, 0.5f}));
  }
}

// A recording that follows its own pointer while a zoom block shows part of it keeps the focus on
// the pointer inside the part shown: the ramp's point is a share of the view, not of the picture.
TEST(FocusFollow, TheRecordingsOwnFocusFollowsThePointerIntoAZoom) {
  auto r = recording(focus::FocusFollow::Pointer);
  r.project.timeline.clips.back().focus->shape = focus::FocusShape::Spot;
  qm_core::model::zoom::ZoomBlock z;
  z.range = {Time{1'000'000}, Time{4'000'000}};
  z.strength = 2;
  z.target_x = 0.3f;
  z.target_y = 0.6f;
  z.motion = qm_core::model::zoom::ZoomMotion::cut;
  r.project.timeline.zooms.push_back(z);
  const auto frame = build_frame_scene(r.project, Time{2'100'000}, 160, 90);
  const auto view = frame.framed_camera.view;
  ASSERT_LT(view.z, 0.9f) << "zoomed in";
  ASSERT_FALSE(frame.scene.ramps.empty());
  const auto& focus = frame.scene.ramps[0].focus;
  // At 2.1 s the pointer is at (0.32, 0.52) of the picture.
  EXPECT_NEAR(focus.x, (0.32f - view.x) / view.z, 1e-4);
  EXPECT_NEAR(focus.y, (0.52f - view.y) / view.w, 1e-4);
  EXPECT_GT(std::abs(focus.x - 0.32f), 0.01f);
}

// The point through a recording's box, by hand: quarter turns, the shown part, the box's own turn.
TEST(FocusFollow, PointsThroughAClipBox) {
  ClipBox box;
  box.source = {0.25f, 0, 0.5f, 1};
  box.rect = {0.1f, 0.2f, 0.4f, 0.6f};
  const std::array<float, 4> whole{0, 0, 1, 1};
  struct Case {
    std::uint8_t turns;
    float rotation;
    std::array<float, 2> in, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {0, 0, {0.5f, 0.5f}, {0.3f, 0.5f}},
           {0, 0, {0.25f, 0}, {0.1f, 0.2f}},
           {1, 0, {0.5f, 0.25f}, {0.1f + 0.4f * 0.5f / 0.5f, 0.2f + 0.6f * 0.5f}},  // (0.75, 0.5)
           {2, 0, {0.25f, 0.25f}, {0.1f + 0.4f, 0.2f + 0.6f * 0.75f}},  // (0.75, 0.75)
           {3, 0, {0.5f, 0.5f}, {0.3f, 0.5f}},
           {0, 0, {0, 0}, {0, 0.2f}},  // left of the canvas: held
           // Turned a quarter clockwise on a square canvas: a point right of the centre goes below
           // it.
           {0, 90, {0.625f, 0.5f}, {0.3f, 0.5f + 0.1f}},
       }) {
    box.quarter_turns = c.turns;
    box.rotation = c.rotation;
    const auto got = point_through_box(box, c.in, whole, 1);
    EXPECT_NEAR(got[0], c.want[0], 1e-5) << int(c.turns) << " " << c.rotation;
    EXPECT_NEAR(got[1], c.want[1], 1e-5) << int(c.turns) << " " << c.rotation;
  }
  box.quarter_turns = 0;
  box.rotation = 0;
  // A mirrored clip shows a point a quarter across its shown part three quarters across.
  {
    const auto got = point_through_box(box, {0.375f, 0.25f}, whole, 1, true, true);
    EXPECT_NEAR(got[0], 0.1f + 0.4f * 0.75f, 1e-5);
    EXPECT_NEAR(got[1], 0.2f + 0.6f * 0.75f, 1e-5);
  }
  // A share of the crop goes back to the source before it is placed.
  const auto got = point_through_box(box, {0.5f, 0.5f}, {0.5f, 0, 0.5f, 1}, 1);
  EXPECT_NEAR(got[0], 0.1f + 0.4f * 0.5f / 0.5f, 1e-5);
}

}  // namespace
}  // namespace qm_engine::scene
