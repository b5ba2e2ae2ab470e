// The transition running at a moment and the lengthened clips its two sides are drawn from.

#include <gtest/gtest.h>

#include "scene/project_fixture.hpp"
#include "scene/transition_hit.hpp"

namespace qm_engine::transitions {
namespace {

using namespace qm_engine::scene::testing;
using clip::TrackKind;
using clip::TransitionKind;

// A transition of one kind lasting `us` microseconds; its effect and variant keep their defaults.
clip::ClipTransition look(TransitionKind kind, std::int64_t us) {
  clip::ClipTransition t;
  t.kind = kind;
  t.duration = Time::from_us(us);
  return t;
}

// Holds ids rather than clip references, so they stay good when the project is moved out of the
// helper or gains more clips.
struct Pair {
  Project p = qm_core::model::project::new_project("t");
  ClipId a, b;
};
// Clip a over [0, 2 s), clip b from 2 s + gap for 2 s, both on one lane of `track`.
Pair pair(TrackKind track, std::int64_t gap_us, clip::ClipTransition tr) {
  Pair out;
  auto& m = add_media(out.p, "/nonexistent.mkv", 640, 360, ms(10000));
  // Only the id is kept from this call, as adding clip b may move the clips already in the list.
  out.a = add_video(out.p, m, track, 0, ms(0), ms(2000)).id;
  auto& b = add_video(out.p, m, track, 0, Time::from_us(2000000 + gap_us), ms(2000));
  // The transition belongs to the incoming clip; the outgoing one carries no mark of it.
  b.transition_in = tr;
  out.b = b.id;
  return out;
}

// One second centred on the cut at 2 s gives the half-open window [1.5 s, 2.5 s), with progress as
// the share of it gone by: 2.25 s is 0.75 s in, so 0.75. The last microsecond gives 0.999999,
// which the tolerance accepts as 1.
TEST(TransitionAt, CutWindowIsCentredOnTheCut) {
  auto [p, a, b] = pair(TrackKind::Screen, 0, look(TransitionKind::dissolve, 1000000));
  struct Row {
    std::int64_t t;
    bool runs;
    float progress;
  };
  for (const Row r :
       {Row{1499999, false, 0}, Row{1500000, true, 0}, Row{2000000, true, 0.5f},
        Row{2250000, true, 0.75f}, Row{2499999, true, 1.0f}, Row{2500000, false, 0}}) {
    const auto hit = transition_at(p, Time::from_us(r.t));
    ASSERT_EQ(hit.running(), r.runs) << r.t;
    if (!r.runs) continue;
    EXPECT_EQ(hit.side, kSideCut);
    EXPECT_EQ(hit.partner, a);
    EXPECT_EQ(hit.clip, b);
    EXPECT_EQ(hit.half, 500000);
    EXPECT_NEAR(hit.progress, r.progress, 1e-5) << r.t;
    // A dissolve does not lay the incoming clip on top.
    EXPECT_FALSE(hit.new_on_top);
  }
}

// Rows sit on either side of each limit. A one-sided window is centred on the start of clip b, 2 s
// plus the gap, and its end is excluded: a zero duration at 2.1 s covers 2099999 and 2100000 µs,
// so half is 1. A 9 s request is cut to 2 s, so half is 1 s and the window runs from 1.1 s up to
// 3.1 s.
TEST(TransitionAt, WhereTheTransitionRuns) {
  struct Row {
    const char* what;
    TrackKind track;
    std::int64_t gap_us, duration_us, at_us;
    std::uint8_t side;
    std::int64_t half;
  };
  const Row rows[] = {
      // A zero-length cut has an empty window; a one-sided one still lasts 2 µs.
      {"zero cut", TrackKind::Screen, 0, 0, 2000000, kSideNone, 0},
      {"zero one-sided start", TrackKind::Broll, 100000, 0, 2099999, kSideOneSided, 1},
      {"zero one-sided end", TrackKind::Broll, 100000, 0, 2100001, kSideNone, 0},
      // Longer than its clip: cut to the clip's 2 s.
      {"long one-sided", TrackKind::Broll, 100000, 9000000, 1100000, kSideOneSided, 1000000},
      {"long one-sided past", TrackKind::Broll, 100000, 9000000, 3100000, kSideNone, 0},
      // Within the 40 ms a cut; past it b-roll comes in one-sided and the screen has none.
      {"small gap", TrackKind::Screen, 40000, 400000, 2040000, kSideCut, 200000},
      {"gap screen", TrackKind::Screen, 40001, 400000, 2040001, kSideNone, 0},
      {"gap broll", TrackKind::Broll, 40001, 400000, 2040001, kSideOneSided, 200000},
  };
  for (const Row& r : rows) {
    auto [p, a, b] = pair(r.track, r.gap_us, look(TransitionKind::dissolve, r.duration_us));
    const auto hit = transition_at(p, Time::from_us(r.at_us));
    EXPECT_EQ(hit.side, r.side) << r.what;
    // With nothing running, the other fields of the hit carry no expectation.
    if (hit.side == kSideNone) continue;
    EXPECT_EQ(hit.half, r.half) << r.what;
    // A one-sided transition has no outgoing clip, so the incoming clip is named as its own
    // partner.
    EXPECT_EQ(hit.partner, r.side == kSideCut ? a : b) << r.what;
  }
}

TEST(TransitionAt, OneSidedProgressRunsBackUnlessTheClipLiesOnTop) {
  for (const auto kind : {TransitionKind::dissolve, TransitionKind::slide_left}) {
    auto [p, a, b] = pair(TrackKind::Broll, 500000, look(kind, 1000000));
    // Clip b starts at 2.5 s, so its window opens at 2 s and this moment is 250 ms into it, a
    // quarter of the way. The dissolve reports 1 − 0.25 = 0.75, while the slide, which lies on
    // top, reports 0.25.
    const auto hit = transition_at(p, Time::from_us(2500000 - 500000 + 250000));
    ASSERT_EQ(hit.side, kSideOneSided);
    const bool on_top = kind == TransitionKind::slide_left;
    EXPECT_EQ(hit.new_on_top, on_top);
    EXPECT_NEAR(hit.progress, on_top ? 0.25f : 0.75f, 1e-5);
  }
}

// Each variant changes one thing in a cut that would otherwise be halfway through its transition
// at 2 s. The pair is built anew every round, so the changes never add up.
TEST(TransitionAt, ReversedFrozenHiddenAndSpeedRampDrawNothing) {
  for (int variant = 0; variant < 5; ++variant) {
    auto [p, a, b] = pair(TrackKind::Screen, 0, look(TransitionKind::push_left, 1000000));
    auto& ca = p.timeline.clips[0];
    auto& cb = p.timeline.clips[1];
    if (variant == 0) ca.reverse = true;
    if (variant == 1) cb.reverse = true;
    if (variant == 2) ca.kind = clip::ClipKind::FreezeFrame;
    // Hiding is a property of the lane entry, so the lane has to be listed with the same track and
    // index as the clips.
    if (variant == 3) p.timeline.lanes.push_back({.key = {TrackKind::Screen, 0}, .hidden = true});
    if (variant == 4) cb.transition_in->kind = TransitionKind::speed_ramp;
    EXPECT_FALSE(transition_at(p, ms(2000)).running()) << variant;
  }
}

TEST(TransitionAt, LaterLaneInTheStackWins) {
  auto [p, a, b] = pair(TrackKind::Broll, 0, look(TransitionKind::dissolve, 1000000));
  // This reference stays usable through the calls below because add_video grows the clip list, not
  // the media list.
  auto& m = p.media.front();
  add_video(p, m, TrackKind::Broll, 1, ms(0), ms(2000));
  auto& d = add_video(p, m, TrackKind::Broll, 1, ms(2000), ms(2000));
  d.transition_in = look(TransitionKind::push_up, 1000000);
  const ClipId upper = d.id;
  // Both lanes have a cut at 2 s. With no stack given, the higher lane index wins.
  EXPECT_EQ(transition_at(p, ms(2000)).clip, upper);
  // Put lane 0 above lane 1 explicitly.
  p.timeline.stack = {{TrackKind::Broll, 1}, {TrackKind::Broll, 0}};
  // The last entry of the stack is the uppermost, so lane 0 now wins.
  EXPECT_EQ(transition_at(p, ms(2000)).clip, b);
}

// The transition names an effect the project does not hold. The cut is then left plain; it does
// not fall back to the dissolve given as its kind.
TEST(TransitionAt, MissingEffectSkipsTheCut) {
  auto tr = look(TransitionKind::dissolve, 1000000);
  tr.effect = qm_core::EffectId::random();
  auto [p, a, b] = pair(TrackKind::Screen, 0, tr);
  EXPECT_FALSE(transition_at(p, ms(2000)).running());
}

// The two numbers are handles in microseconds, added before the start and after the end of a copy
// of the clip.
TEST(ExtendClip, HandlesKeepTheTimelinePictureInPlace) {
  auto c = clip::Clip::make(clip::ClipKind::ScreenVideo, TrackKind::Screen, ms(2000), ms(1000));
  c.source_in = ms(3000);
  c.speed = 2;
  c.fade_in = ms(100);
  c.fade_out = ms(100);
  c.transition_in = look(TransitionKind::dissolve, 500000);
  qm_core::model::animation::Keyframe k;
  k.time = ms(100);
  c.keyframes.push_back(k);

  // Even with empty handles the copy loses its transition and both fades, while its place and
  // source stay as they were.
  const auto same = extend_clip(c, 0, 0);
  EXPECT_EQ(same.start, c.start);
  EXPECT_EQ(same.duration, c.duration);
  EXPECT_EQ(same.source_in, c.source_in);
  EXPECT_FALSE(same.transition_in);
  EXPECT_EQ(same.fade_in.us, 0);
  EXPECT_EQ(same.fade_out.us, 0);

  const auto e = extend_clip(c, 250000, 400000);
  EXPECT_EQ(e.start.us, 1750000);
  // 1 s of clip plus 250 ms before and 400 ms after.
  EXPECT_EQ(e.duration.us, 1650000);
  EXPECT_EQ(e.source_in.us, 3000000 - 500000);  // 250 ms before, at speed 2
  // Keyframe times count from the clip's start, which moved 250 ms earlier. 100 ms becomes 350 ms,
  // so the key stays at 2.1 s on the timeline.
  EXPECT_EQ(e.keyframes.at(0).time.us, 350000);

  // No media before the clip's start: the in-point runs before the source, which the scene's
  // frame hold clamps to the first frame.
  c.source_in = {};
  EXPECT_EQ(extend_clip(c, 250000, 0).source_in.us, -500000);
}

}  // namespace
}  // namespace qm_engine::transitions
