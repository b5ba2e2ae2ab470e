/*
 * Checks which stretch of source time one output frame covers, and where samples fall inside it.
 * Each test builds a small 30 fps project, asks source_frame_span for a clip at a timeline time,
 * and compares the returned pair of source microseconds with hand-worked values. An empty result
 * means the frame has no span to blend. span_sample_time then turns such a span into single sample
 * times.
 */
#include <gtest/gtest.h>

#include "qm/engine/scene/frame_span.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace testing;
namespace project = qm_core::model::project;

Project blur_project(bool on) {
  Project p = project::new_project("t");
  p.frame_rate = 30;
  if (on) p.presentation.motion_blur = qm_core::model::presentation::MotionBlur{true, 180, true};
  return p;
}

TEST(FrameSpan, CoversTheShutterThroughTheClipsTimeMap) {
  struct Case {
    const char* name;
    float speed;
    bool reverse;
    std::optional<std::uint16_t> clip_shutter;
    // The shutter is open for 180/360 of a 1/30 s frame, 16666.67 µs, so half of that lies on each
    // side of the source time.
    double first, last;  // µs of source at 1 s into the clip
  } cases[] = {
      {"180 degrees at speed 1: 1/120 s either side", 1.0f, false, {}, 991666.67, 1008333.33},
      {"speed 2 doubles it in source time", 2.0f, false, {}, 1983333.33, 2016666.67},
      {"the clip's own 90 degrees", 1.0f, false, 90, 995833.33, 1004166.67},
      // 4 s of source played backwards: 1 s in shows 3 s less the last microsecond.
      {"reversed: still ordered", 1.0f, true, {}, 2991665.67, 3008332.33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = blur_project(true);
    auto& v = add_video(p, add_media(p, "/x.mkv", 320, 180, ms(10000)), clip::TrackKind::Screen, 0,
                        ms(0), ms(4000));
    v.speed = c.speed;
    v.reverse = c.reverse;
    // The clip's shutter wins over the project's 180: 90/360 of 33333.33 µs is 8333.33, or 4166.67
    // either side of 1000000.
    if (c.clip_shutter) v.motion_blur = clip::ClipMotionBlur{true, c.clip_shutter};
    const auto span = source_frame_span(p, v, ms(1000));
    ASSERT_TRUE(span.has_value());
    EXPECT_NEAR(span->first, c.first, 0.5);
    EXPECT_NEAR(span->second, c.last, 0.5);
  }
}

TEST(FrameSpan, NoneWithoutBlurOutsideTransitionsAndNeverForAFreezeFrame) {
  Project p = blur_project(false);
  const auto& m = add_media(p, "/x.mkv", 320, 180, ms(10000));
  add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(2000));
  auto& b = add_video(p, m, clip::TrackKind::Screen, 0, ms(2000), ms(2000));
  b.transition_in = clip::ClipTransition{};
  // Centred on the cut at 2000 ms, the window runs from 1750 to 2250 ms.
  b.transition_in->duration = ms(500);
  const auto& a = p.timeline.clips[0];
  EXPECT_FALSE(source_frame_span(p, a, ms(1000)));
  // Inside the 500 ms window centred on the cut: one output frame, on both sides of the cut.
  const auto out = source_frame_span(p, a, ms(1900));
  ASSERT_TRUE(out.has_value());
  EXPECT_NEAR(out->second - out->first, 33333.33, 0.5);
  const auto in = source_frame_span(p, p.timeline.clips[1], ms(2100));
  ASSERT_TRUE(in.has_value());
  // 2100 ms is 100000 µs into the second clip, less half a frame.
  EXPECT_NEAR(in->first, 100000 - 16666.67, 0.5);
  EXPECT_FALSE(source_frame_span(p, a, ms(1700)));  // 300 ms before the cut: outside

  // A clip on another lane does not touch it.
  auto other = p.timeline.clips[1];
  other.lane_index = 1;
  other.id = qm_core::ClipId::random();
  p.timeline.clips[1] = other;
  // The same time gave a span above; with its neighbour on lane 1, the first clip has no cut to
  // blend across.
  EXPECT_FALSE(source_frame_span(p, p.timeline.clips[0], ms(1900)));

  Project q = blur_project(true);
  auto& f = add_video(q, add_media(q, "/x.mkv", 320, 180, ms(10000)), clip::TrackKind::Screen, 0,
                      ms(0), ms(2000));
  // Project blur is on here, so only the clip's kind can rule the span out.
  f.kind = clip::ClipKind::FreezeFrame;
  EXPECT_FALSE(source_frame_span(q, f, ms(1000)));
}

TEST(FrameSpan, SamplesSitInTheMiddleOfEqualShares) {
  const FrameSpan span{0, 40000};
  std::vector<std::int64_t> got;
  // Each share is 10000 µs wide, so sample 0 sits at 5000.
  for (std::uint32_t i = 0; i < 4; ++i) got.push_back(span_sample_time(span, i, 4));
  EXPECT_EQ(got, (std::vector<std::int64_t>{5000, 15000, 25000, 35000}));
  // The first share's middle is -40000, before the source starts, so it is held at 0.
  EXPECT_EQ(span_sample_time({-50000, -10000}, 0, 2), 0);
  // Values beyond the integer range saturate, since converting them directly would be undefined.
  EXPECT_EQ(span_sample_time({1e30, 1e30}, 0, 1), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace qm_engine::scene
