// A focus that follows a recording's pointer: the path it travels, worked out by hand from a
// small input log, its cache, and the points a "make focus keys" edit sent without any takes.

#include "qm/engine/scene/focus_follow.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "decode/media_tools.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/engine/caches/caches.hpp"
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
                {{0, 0.28f, 0.48f}, {100'000, 0.32f, 0.52f}, {200'000, 0.36f, 0.56f},
                 {300'000, 0.40f, 0.60f}, {400'000, 0.44f, 0.64f}, {500'000, 0.48f, 0.68f}},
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
                {{100'000, 0.9f, 0.1f}, {200'000, 0.9f, 0.1f}, {300'000, 0.9f, 0.1f},
                 {400'000, 0.9f, 0.1f}, {500'000, 0.3f, 0.5f}},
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
           Case{"following clicks", [](clip::Clip& x) { x.focus->follow = focus::FocusFollow::Clicks; },
                false},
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

}  // namespace
}  // namespace qm_engine::scene
