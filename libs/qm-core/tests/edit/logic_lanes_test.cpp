// Lane rules: stacking order, free lanes, the lock rule, lane lookups, and searches that stop
// at the last 16-bit lane instead of wrapping.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "qm/core/logic/lane_search.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "support/logic_fixtures.hpp"

namespace logic_lanes_test {

using namespace qm_test::logic;
using model::timeline::LaneKey;
using model::timeline::Timeline;
using qm_core::Range;
namespace logic = qm_core::logic;

// Gives each key one clip over 0–1 s, in the order listed, and leaves t.stack for the caller to
// fill.
Timeline with_clips_on(std::vector<LaneKey> lanes) {
  Timeline t;
  for (const LaneKey& k : lanes) t.clips.push_back(clip_on(k.track, k.lane_index, s(0), s(1)));
  return t;
}

// lane_stack() builds its order from the lanes the clips use plus the saved t.stack, so each row
// sets both. The result runs from the bottom lane to the top one.
TEST(LogicLanes, StackingOrder) {
  using T = TrackKind;
  struct Row {
    const char* what;
    std::vector<LaneKey> clips;
    // Saved order, bottom first. It may name lanes that hold no clip and leave out lanes that do.
    std::vector<LaneKey> stack;
    std::vector<LaneKey> expected;
  };
  // Screen 0 is in every result, even with no clips at all. In the fifth row Images 0 is not
  // listed: by default it sits above Screen and below Titles, so it goes right after Screen 0, the
  // last listed lane at or below it, although the saved order has put Titles 0 at the bottom.
  const Row rows[] = {
      {"empty", {}, {}, {{T::Screen, 0}}},
      {"screen before broll at one level",
       {{T::Broll, 0}, {T::Screen, 2}},
       {},
       {{T::Screen, 0}, {T::Screen, 2}, {T::Broll, 0}}},
      {"levels",
       {{T::Captions, 0}, {T::Camera, 0}, {T::Titles, 1}, {T::Effects, 0}},
       {},
       {{T::Screen, 0}, {T::Effects, 0}, {T::Camera, 0}, {T::Titles, 1}, {T::Captions, 0}}},
      {"unused and sound lanes in the stack vanish",
       {{T::Music, 0}, {T::Images, 0}},
       {{T::Titles, 3}, {T::Music, 0}, {T::Images, 0}},
       {{T::Screen, 0}, {T::Images, 0}}},
      {"listed order kept; unlisted lane after the last at or below it",
       {{T::Titles, 0}, {T::Images, 0}},
       {{T::Titles, 0}, {T::Screen, 0}},
       {{T::Titles, 0}, {T::Screen, 0}, {T::Images, 0}}},
      {"a lane above every listed one goes last",
       {{T::Titles, 0}, {T::Captions, 0}},
       {{T::Titles, 0}, {T::Screen, 0}},
       {{T::Titles, 0}, {T::Screen, 0}, {T::Captions, 0}}},
  };
  for (const Row& r : rows) {
    Timeline t = with_clips_on(r.clips);
    t.stack = r.stack;
    EXPECT_EQ(t.lane_stack(), r.expected) << r.what;
  }
}

// The search takes the lowest lane of the track that is not locked and has no clip overlapping the
// range. Gaps below occupied lanes are used, unlike in lane_above_overlaps.
TEST(LogicLanes, FirstFreeLane) {
  Timeline t;
  // Against the range 1–3 s, the lane 0 clip (0–2 s) overlaps and the lane 2 clip (3–4 s) does
  // not. Lane 1 holds nothing, so it is the first answer.
  t.clips = {clip_on(TrackKind::Titles, 0, s(0), s(2)), clip_on(TrackKind::Titles, 2, s(3), s(1))};
  const Range range{s(1), s(3)};
  EXPECT_EQ(t.first_free_lane(TrackKind::Titles, range), 1);
  // A locked lane is skipped even when it is empty, which moves the answer from 1 to 2.
  t.lanes.push_back(locked_lane(TrackKind::Titles, 1));
  EXPECT_EQ(t.first_free_lane(TrackKind::Titles, range), 2);  // lane 2 only touches at 3 s
  // Clips named in the ignored list do not block their lane. Without the 0–2 s clip, lane 0 is
  // free again.
  const qm_core::ClipId ignored[] = {t.clips[0].id};
  t.lanes.clear();
  EXPECT_EQ(t.first_free_lane(TrackKind::Titles, range, ignored), 0);
  // Only clips of the asked track count, so the Titles clips leave Music lane 0 free.
  EXPECT_EQ(t.first_free_lane(TrackKind::Music, range), 0);
}

// This search starts one above the highest overlapping lane and then steps over locked lanes. Free
// lanes lower down are passed by, so the result lies above everything it overlaps.
TEST(LogicLanes, LaneAboveOverlaps) {
  Timeline t;
  const Range range{s(0), s(1)};
  // With nothing overlapping, the search starts at lane 0.
  EXPECT_EQ(t.lane_above_overlaps(TrackKind::Titles, range), 0);
  t.lanes.push_back(locked_lane(TrackKind::Titles, 0));
  EXPECT_EQ(t.lane_above_overlaps(TrackKind::Titles, range), 1);
  t.lanes.clear();
  // Lanes 0 and 3 overlap 0–1 s, while the lane 9 clip starts exactly where the range ends and
  // does not count. The answer is 3 + 1 = 4, although lanes 1 and 2 are empty.
  t.clips = {clip_on(TrackKind::Titles, 0, s(0), s(1)), clip_on(TrackKind::Titles, 3, s(0), s(1)),
             clip_on(TrackKind::Titles, 9, s(1), s(1))};
  EXPECT_EQ(t.lane_above_overlaps(TrackKind::Titles, range), 4);
  t.lanes.push_back(locked_lane(TrackKind::Titles, 4));
  EXPECT_EQ(t.lane_above_overlaps(TrackKind::Titles, range), 5);
}

TEST(LogicLanes, SearchesStopAtTheLastLane) {
  const std::uint16_t last = std::numeric_limits<std::uint16_t>::max();
  Timeline t;
  // One above lane 65535 would wrap to 0 in 16 bits and put the clip underneath. The search has to
  // fail instead, even though every lower lane is free.
  t.clips = {clip_on(TrackKind::Titles, last, s(0), s(1))};
  const Range range{s(0), s(1)};
  auto above = t.lane_above_overlaps(TrackKind::Titles, range);
  ASSERT_FALSE(above);
  EXPECT_EQ(above.error().message(),
            "no free lane left on the Titles track: every lane up to 65535 is taken or locked");

  // Here the step up from 65534 still fits, but the only lane left is locked, so the search must
  // stop there as well.
  t.clips = {clip_on(TrackKind::Titles, last - 1, s(0), s(1))};
  t.lanes.push_back(locked_lane(TrackKind::Titles, last));
  EXPECT_FALSE(t.lane_above_overlaps(TrackKind::Titles, range));

  // Every lane locked: the lowest-free search gives up rather than wrap to lane 0.
  Timeline full;
  // The counter is 32 bits wide because a 16-bit one could never exceed 65535 and the loop would
  // not end.
  for (std::uint32_t lane = 0; lane <= last; ++lane)
    full.lanes.push_back(locked_lane(TrackKind::Shapes, static_cast<std::uint16_t>(lane)));
  EXPECT_FALSE(full.first_free_lane(TrackKind::Shapes, range));
  // The last entry pushed is lane 65535. Unlocking it shows that the search does reach the final
  // lane before giving up.
  full.lanes.back().locked = false;
  EXPECT_EQ(full.first_free_lane(TrackKind::Shapes, range), last);

  // The clip on lane 65534 gives 65534 + 1 = 65535. A clip on lane 65535 would give 65536, which
  // does not fit in 16 bits, so the result is held at 65535.
  EXPECT_EQ(logic::lanes_in_use(t.clips, TrackKind::Titles, s(0), s(1), 0), last);
  t.clips.push_back(clip_on(TrackKind::Titles, last, s(0), s(1)));
  EXPECT_EQ(logic::lanes_in_use(t.clips, TrackKind::Titles, s(0), s(1), 0), last);
}

TEST(LogicLanes, LockRuleAndLookups) {
  Timeline t;
  // All three share lane 1 and overlap: 0–2 s, 1–5 s and 1–2 s. The last two start together, which
  // the order check below depends on.
  t.clips = {clip_on(TrackKind::Titles, 1, s(0), s(2)), clip_on(TrackKind::Titles, 1, s(1), s(4)),
             clip_on(TrackKind::Titles, 1, s(1), s(1))};
  const qm_core::ClipId missing = qm_core::ClipId::random();
  auto none = t.clip_for_edit(missing);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), qm_core::edit::CoreError::not_found("clip", missing));

  // An entry for the lane does not block edits by itself; only its locked flag does.
  model::timeline::LaneState open;
  open.key = {TrackKind::Titles, 1};
  t.lanes.push_back(open);
  EXPECT_TRUE(t.clip_for_edit(t.clips[0].id));
  t.lanes[0].locked = true;
  auto locked = t.clip_for_edit(t.clips[0].id);
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), qm_core::edit::CoreError::lane_locked(TrackKind::Titles, 1));
  // Lane 0 has no entry in t.lanes. It reads as unlocked, with volume 1 and the key that was asked
  // for.
  EXPECT_FALSE(t.lane_locked(TrackKind::Titles, 0));
  EXPECT_EQ(t.lane_state(TrackKind::Titles, 0).mix.volume, 1);
  EXPECT_EQ(t.lane_state(TrackKind::Titles, 0).key, (LaneKey{TrackKind::Titles, 0}));

  // The end is the latest one over all clips, 1 + 4 = 5 s, not that of the last clip in the list,
  // which ends at 2 s.
  EXPECT_EQ(t.duration(), s(5));
  EXPECT_EQ(Timeline{}.duration(), Time{});
  // The result holds pointers into t.clips, not copies, so they last only until that vector
  // reallocates.
  const auto lane = t.lane_clips(TrackKind::Titles, 1);
  ASSERT_EQ(lane.size(), 3u);
  EXPECT_EQ(lane[0], &t.clips[0]);
  EXPECT_EQ(lane[1], &t.clips[1]);  // equal starts keep list order
  EXPECT_EQ(lane[2], &t.clips[2]);

  EXPECT_FALSE(t.clip_effects_off(t.clips[0]));
  // The switch belongs to the lane, so setting it on lane 1 turns effects off for a clip that was
  // not touched.
  t.lanes[0].effects_off = true;
  EXPECT_TRUE(t.clip_effects_off(t.clips[0]));
}

TEST(LogicLanes, DurationSaturatesOnCraftedClips) {
  // Adding 10 s to a start 5 µs short of the 64-bit limit would overflow, so the end is held at
  // the limit.
  Timeline t;
  t.clips = {
      clip_on(TrackKind::Screen, 0, Time{std::numeric_limits<std::int64_t>::max() - 5}, s(10))};
  EXPECT_EQ(t.duration().us, std::numeric_limits<std::int64_t>::max());
}

TEST(LogicLanes, RestingPositionTakesTheLatestKeys) {
  using model::animation::AnimProp;
  using model::animation::Keyframe;
  // The array order is x, y, width, height. With no keyframes, it is the transform as it stands.
  Clip c = clip_on(TrackKind::Titles, 0, s(0), s(4));
  c.transform.x = 0.1f;
  c.transform.y = 0.2f;
  c.transform.width = 0.3f;
  c.transform.height = 0.4f;
  EXPECT_EQ(c.resting_position(), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
  // The keys are out of time order on purpose. The latest time is 3 s, not the last key listed (1
  // s), and of the two keys at 3 s the later one in the list wins, giving 0.9. Y has no key and
  // keeps 0.2 from the transform.
  c.keyframes = {Keyframe{AnimProp::X, s(2), 0.7f}, Keyframe{AnimProp::X, s(3), 0.8f},
                 Keyframe{AnimProp::X, s(3), 0.9f}, Keyframe{AnimProp::X, s(1), 0.5f}};
  EXPECT_EQ(c.resting_position()[0], 0.9f);
  EXPECT_EQ(c.resting_position()[1], 0.2f);
}

}  // namespace logic_lanes_test

namespace logic_lanes_groups_test {

namespace clip = qm_core::model::clip;
using qm_core::GroupId;

// Stores n in the last byte alone, where part_ids reads it back, so n must stay within 0–255.
GroupId gid(int n) {
  GroupId g;
  g.uuid.bytes[15] = static_cast<std::uint8_t>(n);
  return g;
}

clip::Clip member(int group, std::vector<int> parts) {
  clip::Clip c;
  c.id = qm_core::ClipId::random();
  clip::ClipGroup g;
  g.id = gid(group);
  for (int p : parts) g.parts.push_back(clip::GroupPart{gid(p)});
  c.group = g;
  return c;
}

// The clip must have a group, since c.group is dereferenced unchecked. The ungrouped clip is
// tested with has_value() instead.
std::vector<int> part_ids(const clip::Clip& c) {
  std::vector<int> out;
  for (const auto& p : c.group->parts) out.push_back(p.id.uuid.bytes[15]);
  return out;
}

// Read-back repair: the parts every member of a group shares at the front are dropped, group
// by group; a member without parts stops it.
TEST(TimelineGroups, NormalizeDropsTheSharedLeadingParts) {
  qm_core::model::timeline::Timeline t;
  // Group 1 shares 10 and 11 at the front, leaving {12}, {} and {13}. Group 2 shares 20, leaving
  // {} and {21}. In group 3 one member has no parts, so nothing is shared and {30} stays. Members
  // are interleaved to show that grouping goes by id, not by position in the list.
  t.clips = {member(1, {10, 11, 12}), member(2, {20}), member(1, {10, 11}),    member(2, {20, 21}),
             member(3, {30}),         member(3, {}),   member(1, {10, 11, 13})};
  // A copy without a group must stay without one and take no part in the comparison for group 1.
  t.clips.push_back(t.clips[0]);
  t.clips.back().group.reset();
  t.normalize_groups();
  EXPECT_EQ(part_ids(t.clips[0]), (std::vector<int>{12}));
  EXPECT_EQ(part_ids(t.clips[2]), (std::vector<int>{}));
  EXPECT_EQ(part_ids(t.clips[6]), (std::vector<int>{13}));
  EXPECT_EQ(part_ids(t.clips[1]), (std::vector<int>{}));
  EXPECT_EQ(part_ids(t.clips[3]), (std::vector<int>{21}));
  EXPECT_EQ(part_ids(t.clips[4]), (std::vector<int>{30}));
  EXPECT_FALSE(t.clips[7].group.has_value());
}

}  // namespace logic_lanes_groups_test
