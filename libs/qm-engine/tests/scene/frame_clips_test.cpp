// Which clips can show and which one is the framed video.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "scene/frame_clips.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace testing;

// Runs the clip selection as the tests need it: facts are gathered first, the project is wrapped
// with them, and that wrapper supplies both the multicam starts and the clips. Lane positions are
// indexes into the project's lane stack, where index 0 is the bottom lane.
FrameClips clips_of(const Project& p, Time t) {
  const auto stack = p.timeline.lane_stack();
  const auto lane_pos = [&](const clip::Clip& c) -> std::size_t {
    const auto it = std::ranges::find(stack, LaneKey{c.track, c.lane_index});
    // A lane missing from the stack gets the largest position, so it ranks above the listed lanes
    // instead of being mistaken for the bottom one.
    return it == stack.end() ? std::numeric_limits<std::size_t>::max()
                             : std::size_t(it - stack.begin());
  };
  const FrameFacts facts = frame_facts(p);
  const FrameProject whole(p, facts);
  return frame_clips(whole, t, project_multicam_starts(whole), lane_pos);
}

// Adds its own media entry and then a clip, so right after the call both are the last in their
// lists. The rows rely on that when they edit `back()`.
clip::Clip& broll(Project& p, float opacity) {
  auto& c = add_video(p, add_media(p, "/x/b.mp4", 1920, 1080, ms(5000)), clip::TrackKind::Broll, 0,
                      ms(0), ms(1000));
  c.transform.opacity = opacity;
  return c;
}

// Each row changes one condition and expects either a clip index or no framed video. The index
// follows insertion order, not lane order: in the two-recordings row the clip added second sits on
// lane 0, so 1 is expected.
TEST(FrameClips, FramedChoice) {
  struct Row {
    const char* name;
    std::function<void(Project&)> make;
    int framed;  // index into the timeline's clips; -1: none
  };
  const Row rows[] = {
      {"no clips", [](Project&) {}, -1},
      {"of two screen recordings the lower lane is framed",
       [](Project& p) {
         auto& m = add_media(p, "/x/a.mp4", 1920, 1080, ms(5000));
         add_video(p, m, clip::TrackKind::Screen, 1, ms(0), ms(1000));
         add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(1000));
       },
       1},
      {"a full-canvas b-roll at opacity 0.998 is not framed", [](Project& p) { broll(p, 0.998f); },
       -1},
      {"a full-canvas b-roll at opacity 0.999 is framed", [](Project& p) { broll(p, 0.999f); }, 0},
      {"a b-roll with see-through media is not framed",
       [](Project& p) {
         broll(p, 1);
         p.media.back().transparent = true;
       },
       -1},
      {"a b-roll in screen blend is not framed",
       [](Project& p) { broll(p, 1).blend = clip::BlendMode::Screen; }, -1},
      {"a revealed b-roll is not framed", [](Project& p) { broll(p, 1).reveal = clip::Reveal{}; },
       -1},
      {"a b-roll in a device is not framed",
       [](Project& p) {
         broll(p, 1).frame = clip::FrameStyle{};
         // The frame style has to be assigned first, because this line reaches through the
         // optional.
         p.timeline.clips.back().frame->device = clip::DeviceFrame{};
       },
       -1},
      {"a b-roll scaled below the canvas is not framed",
       [](Project& p) {
         // A single key holds its value, so at 100 ms the box is 0.99 of the canvas and leaves a
         // thin edge uncovered.
         broll(p, 1).keyframes = {{qm_core::model::animation::AnimProp::Scale, ms(0), 0.99f}};
       },
       -1},
      {"a smaller box scaled up over the canvas is framed",
       [](Project& p) {
         auto& c = broll(p, 1);
         c.transform = {0.1f, 0.1f, 0.8f, 0.8f};
         // 0.8 x 1.3 = 1.04 of the canvas about the centre at 0.5, so the box runs from -0.02 to
         // 1.02 and covers both edges.
         c.keyframes = {{qm_core::model::animation::AnimProp::Scale, ms(0), 1.3f}};
       },
       0},
      {"a b-roll fading in is not framed", [](Project& p) { broll(p, 1).fade_in = ms(500); }, -1},
      {"a picture under a recording is framed first",
       [](Project& p) {
         auto& pic = broll(p, 1);
         // Must come before the recording's media is added below, while the picture's entry is
         // still the last.
         p.media.back().kind = media::MediaKind::image;
         pic.track = clip::TrackKind::Images;
         add_video(p, add_media(p, "/x/a.mp4", 1920, 1080, ms(5000)), clip::TrackKind::Screen, 0,
                   ms(0), ms(1000));
         // Images come first in the stack, so the picture lies below the recording.
         p.timeline.stack = {{clip::TrackKind::Images, 0}, {clip::TrackKind::Screen, 0}};
       },
       0},
      {"a hidden lane's recording is not framed",
       [](Project& p) {
         add_video(p, add_media(p, "/x/a.mp4", 1920, 1080, ms(5000)), clip::TrackKind::Screen, 0,
                   ms(0), ms(1000));
         p.timeline.lanes.push_back({});
         // The key must match the recording's track and lane index, or the hidden flag would apply
         // to another lane.
         p.timeline.lanes.back().key = {clip::TrackKind::Screen, 0};
         p.timeline.lanes.back().hidden = true;
       },
       -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Project p = qm_core::model::project::new_project("t");
    r.make(p);
    const auto f = clips_of(p, ms(100));
    if (r.framed < 0) {
      EXPECT_FALSE(f.framed);
    } else {
      // Guards the dereference below; a failure here ends the test, so later rows don't run.
      ASSERT_TRUE(f.framed);
      EXPECT_EQ(*f.framed, p.timeline.clips[std::size_t(r.framed)].id);
    }
  }
}

TEST(FrameClips, FollowersAreTheClipsThatLeaveTheCanvasShowing) {
  Project p = qm_core::model::project::new_project("t");
  auto& m = add_media(p, "/x/a.mp4", 1920, 1080, ms(5000));
  // Ids are copied because adding more clips may move the ones already stored.
  const auto rec = add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(1000)).id;
  auto& small = add_shape(p, "#FF0000", 0, ms(0), ms(1000));
  small.transform.width = 0.5f;
  const auto small_id = small.id;
  add_shape(p, "#00FF00", 1, ms(0), ms(1000));  // covers the canvas
  add_shape(p, "#0000FF", 2, ms(0), ms(1000)).transform.opacity = 0;
  auto& faint = add_shape(p, "#0000FF", 3, ms(0), ms(1000));
  faint.transform.opacity = 0.5f;
  const auto faint_id = faint.id;
  const auto f = clips_of(p, ms(100));
  ASSERT_TRUE(f.framed);
  EXPECT_EQ(*f.framed, rec);
  // The recording and all four shapes are listed, even the one at opacity 0.
  EXPECT_EQ(f.clips.size(), 5u);
  // The half-width and half-opaque shapes follow; the covering one and the invisible one don't.
  EXPECT_EQ(f.followers, (std::vector<ClipId>{small_id, faint_id}));
  EXPECT_EQ(f.pointer_found, 0u);
}

}  // namespace
}  // namespace qm_engine::scene
