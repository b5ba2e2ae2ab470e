// Mending damaged projects: overlapping clips spread over new lanes, keyframes brought back
// inside their clips, and the document doing the latter after every edit.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/edit/document.hpp"
#include "qm/core/edit/patch.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/recovery.hpp"
#include "support/clip_fixtures.hpp"

namespace edit_recovery_test {

using namespace qm_test::clips;
namespace edit = qm_core::edit;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
namespace recovery = qm_core::recovery;
using model::timeline::LaneKey;
using model::timeline::LaneState;

TEST(RepairLanes, LaterClipsOfAnOverlappingLaneGetLanesOfTheirOwn) {
  // Title 1 covers 0 to 2 and title 2 covers 1 to 3, so they overlap. Title 3 at 5 to 6 overlaps
  // nothing but shares their lane. The screen clip spans them all, yet sits on another track and
  // doesn't count.
  Project p =
      project({title(1, 0, 2), title(2, 1, 2), title(3, 5, 1), clip(4, TrackKind::Screen, 0, 9)});
  LaneState words;
  words.key = LaneKey{TrackKind::Titles, 0};
  words.name = "Words";
  words.muted = true;
  p.timeline.lanes = {words};

  const auto moved = recovery::repair_lanes(p, false);
  ASSERT_TRUE(moved) << moved.error().message();
  // Clips 2 and 3 were moved. Once a lane overlaps, its first clip stays and the later ones each
  // get a lane, including title 3, which would have fitted behind title 1.
  EXPECT_EQ(*moved, 2u);
  EXPECT_EQ(find(p, cid(1)).lane_index, 0);
  EXPECT_EQ(find(p, cid(2)).lane_index, 1);
  EXPECT_EQ(find(p, cid(3)).lane_index, 2);
  // The new lanes stand directly after the lane they were split from, so the titles keep their
  // place above or below the other tracks.
  EXPECT_EQ(p.timeline.stack, (std::vector<LaneKey>{{TrackKind::Screen, 0},
                                                    {TrackKind::Titles, 0},
                                                    {TrackKind::Titles, 1},
                                                    {TrackKind::Titles, 2}}));
  ASSERT_EQ(p.timeline.lanes.size(), 3u);
  // New lane states are appended in index order, which is why the lane index can also be used as
  // the position in the list.
  for (std::uint16_t i = 1; i <= 2; ++i) {
    LaneState want = words;
    want.key.lane_index = i;
    EXPECT_EQ(p.timeline.lanes[i], want) << "the new lane copies the lane's settings";
  }
  EXPECT_TRUE(model::project::check_after_edit(p));
}

TEST(RepairLanes, RefusalsLeaveTheProjectAsItWas) {
  struct Case {
    const char* name;
    Project project;
    bool allow_footage;
    std::string want;
  };
  Project locked_out = project({title(1, 0, 2), title(2, 1, 2)});
  Clip high = title(3, 9, 1);
  // This is the largest 16-bit lane index. Lanes 1 to 65'534 hold no clips, yet the repair is
  // refused: gaps below the highest lane aren't filled.
  high.lane_index = 65'535;
  locked_out.timeline.clips.push_back(high);
  Project transition = project({title(1, 0, 2), title(2, 1, 2)});
  // The case runs with footage allowed, which shows that the permission doesn't extend to
  // transitions.
  transition.timeline.clips[1].transition_in = model::clip::ClipTransition{};
  // The two clips lie at 0 to 1 and 3 to 4 and don't overlap, so the refusal comes from the
  // repeated id alone.
  Project twice = project({title(1, 0, 1), title(1, 3, 1)});
  // The first lane could be mended; the refusal comes from a lane met after it.
  Project later = project({title(1, 0, 2), title(2, 1, 2), title(3, 0, 2), title(4, 1, 2)});
  // Titles 3 and 4 go to lane 1 and overlap there, with a transition on title 4. Lane 0 has a
  // plain overlap of its own, so writing its repair before looking at lane 1 would leave the
  // project half changed.
  later.timeline.clips[2].lane_index = 1;
  later.timeline.clips[3].lane_index = 1;
  later.timeline.clips[3].transition_in = model::clip::ClipTransition{};
  const std::vector<Case> cases = {
      {"footage without permission",
       project({clip(1, TrackKind::Screen, 0, 2), clip(2, TrackKind::Screen, 1, 2)}), false,
       "Footage lanes overlap. Review project_validate, then use project_repair "
       "{allow_footage:true}; main/cut stacking can change."},
      {"a transition among them", transition, true,
       "Overlapping transition clips require manual recovery; no clips were changed."},
      {"no lane left", locked_out, false, "No free lane indices remain"},
      {"a later lane refused", later, false,
       "Overlapping transition clips require manual recovery; no clips were changed."},
      {"another problem", twice, false,
       "Cannot safely repair: clip id " + cid(1).to_string() + " is used twice"},
  };
  for (const Case& c : cases) {
    // The repair works in place, so it gets a copy, and the untouched case is what the project is
    // compared with afterwards.
    Project p = c.project;
    const auto r = recovery::repair_lanes(p, c.allow_footage);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), CoreError::invalid(c.want)) << c.name;
    EXPECT_EQ(p, c.project) << c.name;
  }
}

TEST(RepairLanes, TouchingIsNoOverlapAndFootageMovesWithPermission) {
  // The first title ends at 1 second, exactly where the second starts. The end isn't part of a
  // clip's span, so this lane needs no repair.
  Project touching = project({title(1, 0, 1), title(2, 1, 1)});
  const Project start = touching;
  EXPECT_EQ(recovery::repair_lanes(touching, false), 0u);
  EXPECT_EQ(touching, start);

  // The same clips as in the refused footage case; only the permission differs.
  Project screen = project({clip(1, TrackKind::Screen, 0, 2), clip(2, TrackKind::Screen, 1, 2)});
  EXPECT_EQ(recovery::repair_lanes(screen, true), 1u);
  EXPECT_EQ(find(screen, cid(2)).lane_index, 1);
  EXPECT_EQ(screen.timeline.stack,
            (std::vector<LaneKey>{{TrackKind::Screen, 0}, {TrackKind::Screen, 1}}));
}

TEST(StackOrderPieces, PresentLanesAndExpansion) {
  // The music clip is left out because it isn't visual. The result has one entry per clip, not per
  // lane, so the lane shared by titles 1 and 3 shows up twice.
  const std::vector<Clip> clips = {title(1, 0, 1), clip(2, TrackKind::Music, 0, 1, ClipKind::Music),
                                   title(3, 5, 1)};
  EXPECT_EQ(recovery::visual_clip_lanes(clips),
            (std::vector<LaneKey>{{TrackKind::Titles, 0}, {TrackKind::Titles, 0}}));
  // Images 0 is in the stack twice on purpose: filtering by the lanes present drops Titles 0 but
  // keeps the order and both copies.
  const std::vector<LaneKey> stack = {
      {TrackKind::Images, 0}, {TrackKind::Titles, 0}, {TrackKind::Images, 0}};
  const std::vector<LaneKey> present = {{TrackKind::Images, 0}};
  EXPECT_EQ(recovery::stack_lanes_present(stack, present),
            (std::vector<LaneKey>{{TrackKind::Images, 0}, {TrackKind::Images, 0}}));
  // In the expansion the whole group takes the place of Titles 0, while a lane in no group passes
  // through unchanged.
  const std::vector<recovery::LaneGroup> groups = {
      {{TrackKind::Titles, 0}, {TrackKind::Titles, 3}}};
  EXPECT_EQ(recovery::expand_stack_order(stack, groups),
            (std::vector<LaneKey>{{TrackKind::Images, 0},
                                  {TrackKind::Titles, 0},
                                  {TrackKind::Titles, 3},
                                  {TrackKind::Images, 0}}));
}

TEST(PullKeyframes, NearestOutsideKeyMovesTheFartherIsDropped) {
  std::vector<Clip> clips = {title(1, 0, 2), title(2, 0, 0)};
  // The clip covers 0 to 2000 ms. Of the X keys before it, -200 is nearer and moves to 0, while
  // -500 is dropped. Y at 2500 moves to 2000. Opacity already has a key at 2000, which counts as
  // inside, so the one at 2100 is dropped. Two moved and two dropped make the 4 returned.
  clips[0].keyframes = {key(AnimProp::X, -500, 1),       key(AnimProp::X, -200, 2),
                        key(AnimProp::X, 1000, 3),       key(AnimProp::Y, 2500, 4),
                        key(AnimProp::Opacity, 2000, 5), key(AnimProp::Opacity, 2100, 6)};
  clips[1].keyframes = {key(AnimProp::X, -5)};
  EXPECT_EQ(recovery::pull_keyframes_into_clips(clips), 4u);
  // The keys come back sorted by time, and at 2000 Opacity stands before Y although Y came first
  // in the input.
  EXPECT_EQ(clips[0].keyframes,
            (std::vector<Keyframe>{key(AnimProp::X, 0, 2), key(AnimProp::X, 1000, 3),
                                   key(AnimProp::Opacity, 2000, 5), key(AnimProp::Y, 2000, 4)}));
  EXPECT_EQ(clips[1].keyframes, std::vector{key(AnimProp::X, -5)}) << "no length: left alone";

  std::vector<Clip> crafted = {title(1, 0, 1)};
  crafted[0].keyframes = {key(AnimProp::X, 0), Keyframe{}};
  // The smallest 64-bit value has no positive counterpart, so taking its distance from the clip
  // start by negating it would overflow. Such a key must still be handled as one far outside: one
  // change is counted and one key is left.
  crafted[0].keyframes[1].time = Time::from_us(std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(recovery::pull_keyframes_into_clips(crafted), 1u);
  EXPECT_EQ(crafted[0].keyframes.size(), 1u);
}

TEST(PullKeyframes, TheDocumentPullsKeysInAfterAnEdit) {
  Clip c = title(1, 0, 4);
  c.keyframes = {key(AnimProp::Opacity, 0, 0), key(AnimProp::Opacity, 3000, 1)};
  edit::Document doc(project({c}));
  // The edit shortens the clip from 4 to 2 seconds and leaves its keyframes alone, so the key at
  // 3000 ms ends up outside. Moving it is left to the document.
  const auto shorten = edit::EditCall{"Trim", [](const Project& p) {
                                        Clip after = p.timeline.clips.front();
                                        after.duration = secs(2);
                                        ChangeList l;
                                        edit::push_clip_changed(l, p.timeline.clips.front(), after);
                                        return std::expected<ChangeList, CoreError>(l);
                                      }};
  ASSERT_TRUE(doc.apply(shorten));
  // Both lists belong to one step. They are read here because the undo further down takes that
  // step away.
  const auto& lists = doc.undo_steps().back().changes;
  ASSERT_EQ(lists.size(), 2u) << "the command's list, then the keyframe list";
  ASSERT_EQ(lists[1].size(), 1u);
  EXPECT_EQ(std::get<ch::ClipChanged>(lists[1][0]).after.keyframes,
            (std::vector{key(AnimProp::Opacity, 0, 0), key(AnimProp::Opacity, 2000, 1)}));
  ASSERT_TRUE(doc.undo());
  // A single undo reverts both lists: the clip is 4 seconds long again and its key is back at 3000
  // ms, not at the 2000 it was pulled to.
  EXPECT_EQ(doc.project().timeline.clips.front(), c);
}

}  // namespace edit_recovery_test
