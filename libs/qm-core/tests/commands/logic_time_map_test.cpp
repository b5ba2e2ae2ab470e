// Clip time maps: timeline to source and back with speed curves, reverse and freeze frames,
// the speed ramps at cuts, motion-blur exposure and speed curves from a call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qm/core/commands/clip/clip_set_speed_curve.hpp"
#include "qm/core/model/clip/timing.hpp"
#include "support/logic_fixtures.hpp"

namespace logic_time_map_test {

using namespace qm_test::logic;
namespace timing = qm_core::model::timing;
using model::speed_curve::SpeedCurve;
using model::speed_curve::SpeedPoint;
using model::speed_curve::SpeedPreset;

// The clip starts at 10 s on the timeline with its source in-point at 1 s. The two starts differ
// from each other and from zero, so an offset confused with an absolute time shows up in the
// results.
timing::TimeMap map_of(double speed, Time duration, std::optional<SpeedCurve> curve = {}) {
  Clip c = clip_on(TrackKind::Screen, 0, s(10), duration);
  c.speed = static_cast<float>(speed);
  c.source_in = s(1);
  c.speed_curve = std::move(curve);
  return c.time_map();
}

// Spreads the points evenly from 0 to 1, all at speed 1 and with no slope. A single point is
// placed at 0, because the division by points - 1 would otherwise be by zero.
SpeedCurve flat_curve(int points) {
  SpeedCurve c;
  for (int i = 0; i < points; ++i)
    c.points.push_back(SpeedPoint{points == 1 ? 0.0f : float(i) / float(points - 1), 1, {}});
  return c;
}

// Rows from the timing rules' own examples: what each map plays at a timeline offset and
// where a source offset falls on the timeline.
TEST(LogicTimeMap, PinnedConversions) {
  struct Row {
    const char* what;
    timing::TimeMap map;
    double timeline_us;  // → source offset
    double source_us;
  };
  // Both columns are offsets, from the clip's start and from its in-point, so the 1 s in-point
  // never appears in them. At 2x, 1e6 µs of timeline gives 2e6 µs of source. The last two rows lie
  // outside the 4 s clip and show that a curve carries on at the edge speed instead of stopping at
  // the ends.
  const Row rows[] = {
      {"2x, 1 s in plays 2 s of source", map_of(2, s(4)), 1e6, 2e6},
      {"1x", map_of(1, s(4)), 1.5e6, 1.5e6},
      {"flat curve (0,1)(1,1) is no curve", map_of(1, s(4), flat_curve(2)), 3e6, 3e6},
      {"flat curve at 2x", map_of(2, s(4), flat_curve(2)), 1e6, 2e6},
      {"flat curve before the clip", map_of(1, s(4), flat_curve(2)), -1e6, -1e6},
      {"flat curve past the clip", map_of(1, s(4), flat_curve(2)), 5e6, 5e6},
  };
  for (const Row& r : rows) {
    EXPECT_NEAR(timing::source_offset(r.map, r.timeline_us), r.source_us, 1e-6) << r.what;
    // The same row is read backwards, with a looser tolerance than the forward conversion.
    EXPECT_NEAR(timing::timeline_offset(r.map, r.source_us), r.timeline_us, 1e-3) << r.what;
  }
  // The inverse floors the base speed at 0.01: 1000 µs of source take 100000 µs.
  EXPECT_NEAR(timing::timeline_offset(map_of(0.001, s(4)), 1000), 100000, 1e-6);
}

TEST(LogicTimeMap, CurvesOutsideTwoToThirtyTwoPointsHaveNoTable) {
  // One point is too few and 33 are too many. Such a curve is ignored, so the map falls back to
  // its constant speed.
  EXPECT_FALSE(map_of(1, s(4), flat_curve(1)).table);
  EXPECT_FALSE(map_of(1, s(4), flat_curve(33)).table);
  EXPECT_TRUE(map_of(1, s(4), flat_curve(32)).table);
  EXPECT_FALSE(timing::varies(map_of(1, s(4), flat_curve(33))));
  // A flat curve still counts as varying: having a table decides it, not whether the speed really
  // changes.
  EXPECT_TRUE(timing::varies(map_of(1, s(4), flat_curve(2))));
}

TEST(LogicTimeMap, CurveRoundTripsInsideAndBeyondTheClip) {
  for (SpeedPreset p : {SpeedPreset::Montage, SpeedPreset::Hero, SpeedPreset::Bullet,
                        SpeedPreset::JumpCut, SpeedPreset::FlashIn, SpeedPreset::FlashOut}) {
    // The base speed of 1.5 multiplies the preset's curve, so the round trip covers both factors
    // together.
    const timing::TimeMap m = map_of(1.5, s(6), timing::preset_curve(p));
    ASSERT_TRUE(m.table);
    // The samples take in both edges of the 6 s clip, the microseconds next to them, and times 2 s
    // before and 3 s after it, where the table no longer reaches.
    for (double t : {-2e6, 0.0, 1.0, 123456.0, 2.5e6, 5999999.0, 6e6, 9e6}) {
      const double src = timing::source_offset(m, t);
      // Half a microsecond is the allowed error, since times are stored as whole microseconds.
      EXPECT_NEAR(timing::timeline_offset(m, src), t, 0.5) << int(p) << " at " << t;
    }
  }
}

TEST(LogicTimeMap, ReverseAndFreezeFrames) {
  Clip c = clip_on(TrackKind::Screen, 0, s(10), s(1));
  c.source_in = s(3);
  c.reverse = true;
  const timing::TimeMap rev = c.time_map();
  // Reverse begins on the last microsecond of the span, not on its exclusive end: 3e6 + 1e6 - 1.
  EXPECT_DOUBLE_EQ(timing::source_time(rev, 10e6), 3e6 + 999999);
  // Counting back a full second from 3999999 would give 2999999, so the result is held at the
  // in-point.
  EXPECT_DOUBLE_EQ(timing::source_time(rev, 11e6), 3e6);
  EXPECT_EQ(timing::source_length(rev), 1000000);

  // Reverse is switched off again so that the freeze frame alone decides the next results.
  c.reverse = false;
  c.kind = ClipKind::FreezeFrame;
  const timing::TimeMap still = c.time_map();
  // A still shows its in-point at every sampled time, including 1 s before the clip and 1 s after
  // it.
  for (double t : {9e6, 10e6, 10.5e6, 12e6}) EXPECT_DOUBLE_EQ(timing::source_time(still, t), 3e6);
}

TEST(LogicTimeMap, SourceLengthSaturatesAndNeverOverflows) {
  // The longest duration that fits makes any speed above 1 exceed the 64-bit range. The result has
  // to be clamped before it becomes an integer, because converting an out-of-range double is
  // undefined in C++.
  Clip c = clip_on(TrackKind::Screen, 0, s(0), Time{std::numeric_limits<std::int64_t>::max()});
  c.speed = 4;
  EXPECT_EQ(timing::source_length(c.time_map()), std::numeric_limits<std::int64_t>::max());
  c.speed = -4;
  EXPECT_EQ(timing::source_length(c.time_map()), std::numeric_limits<std::int64_t>::min());
  // NaN passes through ordinary range comparisons as false, so it needs its own answer, which is
  // zero.
  c.speed = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(timing::source_length(c.time_map()), 0);
}

// Two clips meeting at 10 s; the second starts with a speed ramp.
struct RampScene {
  model::project::Project project;
  // Both accessors rely on the order in which the constructor passes the clips. The references
  // point into the clip vector, so adding a clip can leave earlier ones dangling.
  Clip& out() { return project.timeline.clips[0]; }
  Clip& in() { return project.timeline.clips[1]; }
  // The gap moves only the second clip, so the first still ends at 10 s. The 500 ms in-point
  // leaves that much unused footage ahead of the incoming clip for the ramp to draw on.
  RampScene(Time gap = {}) {
    Clip a = clip_on(TrackKind::Screen, 0, s(5), s(5));
    Clip b = clip_on(TrackKind::Screen, 0, Time{s(10).us + gap.us}, s(5));
    b.source_in = ms(500);
    model::clip::ClipTransition t;
    t.kind = model::clip::TransitionKind::speed_ramp;
    t.duration = ms(500);
    b.transition_in = t;
    project = project_with({a, b});
  }
};

TEST(LogicTimeMap, SpeedRampPeakIsLoweredToTheFootage) {
  RampScene scene;
  const auto ramp = timing::cut_ramp(scene.project, scene.in());
  ASSERT_TRUE(ramp);
  // The 500 ms transition is split evenly over the cut, which gives each side 250000 µs.
  EXPECT_EQ(ramp->length, 250000);
  EXPECT_DOUBLE_EQ(ramp->asked, 6);
  // The extra speed averages half its peak over the ramp, so a peak of 5 uses (5 - 1) × 250000 / 2
  // = 500000 µs, exactly the footage before the in-point. The asked 6 would use 625000.
  EXPECT_NEAR(ramp->peak, 5, 1e-9);
  EXPECT_TRUE(ramp->lowered);
  EXPECT_EQ(ramp->short_clip, scene.in().id);
  EXPECT_EQ(ramp->outgoing, scene.out().id);
  EXPECT_EQ(ramp->cut, s(10).us);

  // With no footage before the incoming clip the peak would be 1: no ramp.
  scene.in().source_in = Time{};
  EXPECT_FALSE(timing::cut_ramp(scene.project, scene.in()));
}

TEST(LogicTimeMap, RampNeedsClipsMeetingWithin40msAndPlayingForward) {
  {
    // The limit is inclusive: a gap of 40000 µs still counts as meeting, and one microsecond more
    // does not.
    RampScene scene(us(40000));
    EXPECT_TRUE(timing::cut_ramp(scene.project, scene.in()));
  }
  {
    RampScene scene(us(40001));
    EXPECT_FALSE(timing::cut_ramp(scene.project, scene.in()));
  }
  // Runs four cases, a freeze frame or a reversed clip on either side of the cut, since one
  // unsuitable clip is enough to cancel the ramp for both.
  for (int side = 0; side < 2; ++side)
    for (bool freeze : {false, true}) {
      RampScene scene;
      Clip& c = side == 0 ? scene.out() : scene.in();
      if (freeze)
        c.kind = ClipKind::FreezeFrame;
      else
        c.reverse = true;
      EXPECT_FALSE(timing::cut_ramp(scene.project, scene.in())) << side << freeze;
    }
}

TEST(LogicTimeMap, ClipTimingCarriesTheRampsOfBothSides) {
  RampScene scene;
  const timing::TimeMap in = timing::clip_timing(scene.project, scene.in());
  ASSERT_TRUE(in.ramp_in);
  // No clip follows the incoming one, so it has no ramp at its end.
  EXPECT_FALSE(in.ramp_out);
  EXPECT_NEAR(timing::speed_at(in, 0), 5, 1e-9);  // the peak right at the cut
  EXPECT_NEAR(timing::speed_at(in, 250000), 1, 1e-9);
  // The falling ramp consumes extra source before the in-point, none after the ramp.
  EXPECT_LT(timing::source_offset(in, 0), 0);
  // Past 250000 µs the offset equals plain 1x playback. This keeps the rest of the clip in place,
  // however much the ramp speeds up.
  EXPECT_NEAR(timing::source_offset(in, 300000), 300000, 1e-6);

  const timing::TimeMap out = timing::clip_timing(scene.project, scene.out());
  ASSERT_TRUE(out.ramp_out);
  EXPECT_NEAR(timing::speed_at(out, 5e6), 5, 1e-9);
  // The rising ramp of the outgoing clip mirrors this: the extra source lies past its normal
  // out-point.
  EXPECT_GT(timing::source_offset(out, 5e6), 5e6);
}

TEST(LogicTimeMap, LinkedSoundFollowsItsScreenClipsRamps) {
  RampScene scene;
  const qm_core::LinkId link = qm_core::LinkId::random();
  scene.in().link = link;
  // The values are copied from the screen clip before the push_back below, which may move the
  // clips in memory. The microphone clip has no transition of its own, so its ramp can only come
  // through the link.
  Clip mic = clip_on(TrackKind::Microphone, 0, scene.in().start, scene.in().duration);
  mic.link = link;
  scene.project.timeline.clips.push_back(mic);
  EXPECT_TRUE(timing::cut_ramps(scene.project, mic).first);

  // The link is unchanged, but the sound now lasts 4 s against the picture's 5 s. The shared link
  // is not enough: the timing has to match too.
  scene.project.timeline.clips.back().duration = s(4);
  EXPECT_FALSE(timing::cut_ramps(scene.project, scene.project.timeline.clips.back()).first);
}

TEST(LogicTimeMap, MotionBlurExposure) {
  model::project::Project p = project_with({});
  Clip c = clip_on(TrackKind::Screen, 0, s(0), s(1));
  EXPECT_FALSE(timing::motion_blur_exposure(p, c));
  // With no shutter angle given, a default applies.
  c.motion_blur = model::clip::ClipMotionBlur{true, std::nullopt};
  const auto e = timing::motion_blur_exposure(p, c);
  ASSERT_TRUE(e);
  // This is 1e6 / 60 cut down to whole microseconds.
  EXPECT_EQ(e->first, 16666);
  EXPECT_EQ(e->second, 1);
  // Blur is still enabled here, but a closed shutter exposes nothing, so the result is empty
  // rather than a zero length.
  c.motion_blur->shutter_deg = 0;
  EXPECT_FALSE(timing::motion_blur_exposure(p, c));
}

TEST(LogicTimeMap, CutLengthBefore) {
  const std::vector<std::pair<Time, Time>> ranges = {{s(1), s(2)}, {s(3), s(4)}};
  // The first range counts whole and the second only up to the asked time: 1 s + 0.5 s = 1500000
  // µs.
  EXPECT_EQ(timing::cut_length_before(ranges, ms(3500)), 1500000);
  EXPECT_EQ(timing::cut_length_before(ranges, ms(500)), 0);
  // The first range alone is one microsecond longer than a 64-bit integer can hold, so both the
  // subtraction and the running sum must saturate.
  const std::vector<std::pair<Time, Time>> huge = {
      {Time{std::numeric_limits<std::int64_t>::min()}, Time{0}}, {Time{0}, Time{1}}};
  EXPECT_EQ(timing::cut_length_before(huge, Time{std::numeric_limits<std::int64_t>::max()}),
            std::numeric_limits<std::int64_t>::max());
}

TEST(LogicTimeMap, SpeedCurveFromACall) {
  using qm_core::commands::clip::clip_set_speed_curve::SpeedCurveInput;
  // Turns either outcome into a string, so that each refusal can be compared by its exact wording.
  auto reason = [](SpeedCurveInput in) {
    auto r = in.resolve();
    return r ? std::string("ok") : r.error().message();
  };
  auto pts = [](std::vector<SpeedPoint> p) { return SpeedCurveInput{std::nullopt, p}; };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(reason({}), "give a preset or points for the speed curve");
  // A call accepts at most 16 points, fewer than the 32 that a time map can use.
  EXPECT_EQ(reason(pts({{0, 1, {}}})), "a speed curve has 2 to 16 points");
  EXPECT_EQ(reason(pts({{0, 1, {}}, {0.9f, 1, {}}})),
            "a speed curve's first point is at 0 and its last at 1");
  // Two points at 0.5 are refused because each position must be strictly greater than the last.
  // Messages count points from 1, so index 2 is reported as point 3.
  EXPECT_EQ(reason(pts({{0, 1, {}}, {0.5f, 1, {}}, {0.5f, 1, {}}, {1, 1, {}}})),
            "point 3: points go in order, each after the last");
  EXPECT_EQ(reason(pts({{0, 1, {}}, {0.5f, 0, {}}, {1, 1, {}}})), "point 2: speed must be above 0");
  EXPECT_EQ(reason(pts({{0, 1, {}}, {1, 1, nan}})), "point 2: slope must be a number");

  auto montage = SpeedCurveInput{SpeedPreset::Montage, std::nullopt}.resolve();
  ASSERT_TRUE(montage);
  EXPECT_EQ(montage->points.size(), 6u);
  EXPECT_EQ(montage->preset, SpeedPreset::Montage);
  // Preset points carry explicit slopes, while points in a call may leave them out.
  for (const SpeedPoint& p : montage->points) EXPECT_TRUE(p.slope);

  auto custom = pts({{0, 1, {}}, {1, 2, {}}}).resolve();
  ASSERT_TRUE(custom);
  // A curve given as points is marked Custom, so it isn't taken for one of the presets.
  EXPECT_EQ(custom->preset, SpeedPreset::Custom);
}

}  // namespace logic_time_map_test
