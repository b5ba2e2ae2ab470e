// Clip group edits on an existing group: putting clips in (membership, lane and stacking),
// renaming, scaling contents, spreading in depth, giving copies one look, and the group's own
// motion. Bodies answer change lists; the document writes them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_group.hpp"
#include "qm/core/commands/clip/clip_group_motion.hpp"
#include "qm/core/commands/clip/clip_group_sync_copies.hpp"
#include "qm/core/commands/command_call.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_group_edit_test {

using namespace qm_test::clips;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_group::ClipGroupAdd;
using qm_core::commands::clip::clip_group::ClipGroupDepth;
using qm_core::commands::clip::clip_group::ClipGroupRename;
using qm_core::commands::clip::clip_group::ClipGroupScaleContents;
using qm_core::commands::clip::clip_group_motion::ClipGroupSetMotion;
using qm_core::commands::clip::clip_group_sync_copies::ClipGroupSyncCopies;
using qm_core::model::clip::ClipContent;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::GroupLayout;
using qm_core::model::clip::GroupMotion;
using qm_core::model::clip::GroupPart;
using qm_core::model::clip::LayerSizing;
using qm_core::model::clip::LayoutDirection;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;
using qm_core::model::timeline::LaneKey;
namespace ch = qm_core::edit::change;

// NaN compares false with both ends of a range, so a check written only as "below the minimum or
// above the maximum" would let it through. The rows that use these two constants hold the commands
// to refusing such numbers or, in the sync case, to not copying them.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The inner flag is true unless a test says otherwise. It takes part in the group comparisons
// below, so a part written by hand, such as `other_as_part`, has to set it on purpose.
GroupPart part(int id, std::string name, bool inner = true) {
  GroupPart p;
  p.id = gid(id);
  p.name = std::move(name);
  p.inner = inner;
  return p;
}

// The direction is fixed to row, so two layouts made here differ only by their gap. That lets a
// single number in an expectation show whose layout a clip ended up with.
GroupLayout layout(std::int32_t gap) {
  GroupLayout l;
  l.direction = LayoutDirection::row;
  l.gap = gap;
  return l;
}

// Replaces whatever group the clip had. Parts run from the outermost sub-group to the innermost.
// Layout, copy key and scaling stay at their defaults, so a test that needs them sets them on the
// returned clip. Every clip carries its own copy of the group record, so members of one group must
// be given the same name here, which the default takes care of.
Clip in_group(Clip c, int group, std::vector<GroupPart> parts = {}, std::string name = "Card") {
  ClipGroup g;
  g.id = gid(group);
  g.name = std::move(name);
  g.parts = std::move(parts);
  c.group = std::move(g);
  return c;
}

// Changes only the lane number, and the track stays the one the clip was built on. Titles not
// passed through here sit on lane 0.
Clip on_lane(Clip c, std::uint16_t lane) {
  c.lane_index = lane;
  return c;
}

// The clip changes of a result by id, and its stack change when there is one.
const ch::ClipChanged* change_of(const ChangeList& list, const ClipId& id) {
  // The pointer points into the given list, so the result that owns the list has to outlive it.
  // The tests keep that result in a local for this reason.
  for (const Change& c : list)
    if (const auto* e = std::get_if<ch::ClipChanged>(&c); e && e->after.id == id) return e;
  // Null means that the command left this clip alone, and several tests assert exactly that.
  return nullptr;
}

const ch::StackChanged* stack_of(const ChangeList& list) {
  for (const Change& c : list)
    if (const auto* e = std::get_if<ch::StackChanged>(&c)) return e;
  return nullptr;
}

ClipGroupAdd add(std::vector<ClipId> ids, int group) {
  ClipGroupAdd a;
  a.clip_ids = std::move(ids);
  a.group_id = gid(group);
  return a;
}

// ---- clip_group_add ----

TEST(ClipGroupAdd, Refusals) {
  // The group's own clip is on lane 0, which stays unlocked, so the last row is refused only
  // because of the lane of the clip being put in.
  Project p = project({in_group(title(1, 0, 1), 50), on_lane(title(2, 5, 1), 3)});
  lock(p, TrackKind::Titles, 3);
  struct Case {
    const char* name;
    ClipGroupAdd args;
    std::string refused;
  };
  // The first row has two faults at once, an unknown group and an empty list, and expects the
  // group to be reported. This pins the order of the checks: the group is looked up before the
  // list is examined.
  const Case cases[] = {
      {"a group no clip carries, even with no clips listed", add({}, 9),
       "group " + gid(9).to_string() + " not found"},
      {"no clips listed", add({}, 50), "clip_ids must list at least one item"},
      {"a missing clip", add({cid(7)}, 50), "clip " + cid(7).to_string() + " not found"},
      {"a clip on a locked lane", add({cid(2)}, 50),
       "lane Titles #3 is locked: unlock it with lane_set_locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
}

// Checks the group record that an added clip ends up with, over every starting point: loose,
// already inside, elsewhere in the group, or in another group.
TEST(ClipGroupAdd, MembershipFollowsTheNamedGroupOrSubGroup) {
  // The reference member: group 50 "Card" with layout, copy key and scaling, in sub-group 52
  // inside sub-group 51. The added clip sits later on titles lane 5, where nothing else is.
  Clip ref = in_group(title(1, 0, 1), 50, {part(51, "Row"), part(52, "Cell")});
  // Layout, copy key and scaling all get values other than the defaults, so a joining clip can
  // match the expected record only if it takes them from the existing member.
  ref.group->layout = layout(8);
  ref.group->copy_of = "preset:Card";
  ref.group->scale_contents = true;
  ref.group->parts[0].layout = layout(4);

  // The two expected records are cut from the reference. `outer` keeps the group's own fields but
  // no parts, and `in_row` keeps just the first part, 51 with its layout of gap 4.
  ClipGroup outer = *ref.group;
  outer.parts = {};
  ClipGroup in_row = *ref.group;
  in_row.parts = {ref.group->parts[0]};

  struct Case {
    const char* name;
    std::optional<ClipGroup> before;
    int named;
    std::optional<ClipGroup> want;  // none: unchanged, no entry
  };
  const auto with_parts = [](ClipGroup g, std::vector<GroupPart> parts) {
    g.parts = std::move(parts);
    return g;
  };
  ClipGroup other;
  other.id = gid(60);
  other.name = "Badge";
  other.layout = layout(2);
  other.copy_of = "preset:Badge";
  other.parts = {part(61, "Icon")};
  // What group 60 turns into when it is put inside group 50: id, name and layout carry over, and
  // inner is false, unlike the parts made by `part`. Its copy key "preset:Badge" does not replace
  // the one of group 50, since the expected records start from `outer`, which holds "preset:Card".
  const GroupPart other_as_part{gid(60), "Badge", layout(2), false};

  // The path is rebuilt as the named part's path plus what the clip brings along. Group 60 with
  // part 61 put into 51 gives Row, Badge, Icon. A clip that was in part 54 of the same group and
  // is put into 51 gives just Row, so its old sub-group is dropped. A clip already below the named
  // part keeps its deeper path.
  const Case cases[] = {
      {"a loose clip joins the group's top level", std::nullopt, 50, outer},
      {"a loose clip joins the named sub-group", std::nullopt, 51, in_row},
      {"a sub-group's inner id names its whole path", std::nullopt, 52, *ref.group},
      {"already in the sub-group, deeper",
       with_parts(*ref.group, {ref.group->parts[0], part(53, "X")}), 51, std::nullopt},
      {"already in the group, anywhere, for the top level", with_parts(outer, {part(53, "X")}), 50,
       std::nullopt},
      {"in another sub-group of the group: moves to the named one",
       with_parts(outer, {part(54, "Other")}), 51, in_row},
      {"another group becomes a sub-group of the group", other, 50,
       with_parts(outer, {other_as_part, part(61, "Icon")})},
      {"another group becomes a sub-group of the named sub-group", other, 51,
       with_parts(outer, {ref.group->parts[0], other_as_part, part(61, "Icon")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lane 5 holds nothing but this clip, so it has no reason to change lanes. An entry for it can
    // then only come from a change of membership, which makes a null entry a valid sign of
    // "unchanged".
    Clip added = on_lane(title(2, 5, 1), 5);
    added.group = c.before;
    const Project p = project({ref, added});
    const auto r = run(p, add({cid(2)}, c.named));
    ASSERT_TRUE(r) << refusal(r);
    const ch::ClipChanged* e = change_of(*r, cid(2));
    if (!c.want) {
      EXPECT_EQ(e, nullptr);
      continue;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->after.group, c.want);
    EXPECT_EQ(e->after.lane_index, 5);
  }
}

// Covers the choice of lane for a visual clip, step by step: keep the present lane if it suits,
// else the lowest lane of the group with room, else one above the highest lane in use on the
// track.
TEST(ClipGroupAdd, LanePlacement) {
  struct Case {
    const char* name;
    std::vector<Clip> clips;  // the clip put in is clip 9
    std::uint16_t want_lane;
  };
  // The clip put in lies at 2–3 s; so do the member on titles lane 0 and a loose title.
  const Clip g = in_group(title(1, 2, 1), 50);
  const Clip other = title(2, 2, 2);
  // In the third row lanes 0 and 1 have members over 2–3 s, and lane 3 only has one at 8–9 s, so 3
  // wins. In the fourth, lane 1 has room but its clip is loose, so the answer is one above lane 2.
  // In the fifth the highest lane is 6, giving 7 although lane 3 is empty. In the last, lane 64 is
  // passed over as a group lane yet still counts as the highest, giving 65.
  const Case cases[] = {
      {"its lane holds only non-overlapping members: it stays",
       {g, on_lane(in_group(title(3, 4, 1), 50), 4), on_lane(title(9, 2, 1), 4)},
       4},
      {"an empty lane of its own: it stays", {g, on_lane(title(9, 2, 1), 7)}, 7},
      {"overlapping on its lane: the lowest group lane with room",
       {g, on_lane(in_group(title(3, 2, 2), 50), 1), on_lane(in_group(title(4, 8, 1), 50), 3),
        on_lane(other, 2), on_lane(title(9, 2, 1), 2)},
       3},
      {"a lane holding a clip of no group does not take it",
       {g, on_lane(title(3, 9, 1), 1), on_lane(other, 2), on_lane(title(9, 2, 1), 2)},
       3},
      {"no group lane with room: above the highest lane of the track",
       {g, on_lane(other, 2), on_lane(title(5, 0, 1), 6), on_lane(title(9, 2, 1), 2)},
       7},
      {"a group lane above 63 is not looked at",
       {in_group(clip(1, TrackKind::Screen, 0, 1), 50), on_lane(in_group(title(3, 9, 1), 50), 64),
        on_lane(other, 2), on_lane(title(9, 2, 1), 2)},
       65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = run(project(c.clips), add({cid(9)}, 50));
    ASSERT_TRUE(r) << refusal(r);
    const ch::ClipChanged* e = change_of(*r, cid(9));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->after.lane_index, c.want_lane);
  }
}

// Sound follows another rule than titles: the search starts from the lowest lane, and an empty
// lane counts as suitable.
TEST(ClipGroupAdd, SoundGoesToTheLowestLaneWithOnlyTheGroupAndRoomAndTheStackStays) {
  const Clip g = in_group(clip(1, TrackKind::Screen, 0, 10), 50);
  const auto music = [](int n, double at, std::uint16_t lane) {
    return clip(n, TrackKind::Music, at, 2, ClipKind::Music, lane);
  };
  struct Case {
    const char* name;
    std::vector<Clip> clips;
    std::uint16_t want_lane;
  };
  // Clip 9 plays from 1 to 3 s and starts on lane 0, beside a loose clip at 0–2 s. In the first
  // row lane 1 is free at that time but holds a loose clip, so lane 2 is taken. Once that clip
  // belongs to the group, lane 1 is accepted. With the member moved to 1–3 s it overlaps, and the
  // answer is lane 2 again.
  const Case cases[] = {
      {"an empty lane suits", {g, music(2, 0, 0), music(3, 5, 1), music(9, 1, 0)}, 2},
      {"a lane of the group's own with room",
       {g, music(2, 0, 0), in_group(music(3, 5, 1), 50), music(9, 1, 0)},
       1},
      {"a group lane where it overlaps does not",
       {g, music(2, 0, 0), in_group(music(3, 1, 1), 50), music(9, 1, 0)},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = run(project(c.clips), add({cid(9)}, 50));
    ASSERT_TRUE(r) << refusal(r);
    // Exactly one change, the clip itself. A sound lane has no place in the front-to-back order,
    // so a second entry for the stack would be an error.
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ(changed((*r)[0]).after.lane_index, c.want_lane);
  }
}

TEST(ClipGroupAdd, LaterClipsSeeTheLanesOfEarlierOnes) {
  // Both overlap clip 2 on lane 0 and each other; the group's only title lane is 2. The first
  // takes lane 2, the second then finds it taken and goes above it.
  const Project p = project({in_group(title(1, 8, 1), 50), on_lane(in_group(title(3, 8, 1), 50), 2),
                             title(2, 0, 3), title(4, 1, 1), title(5, 1, 1)});
  // Lane 0 has no room for either clip, because clip 2 fills 0–3 s there. Clip 4 fits on lane 2
  // beside the member at 8–9 s. Clip 5 covers the same second as clip 4, so it goes to 3, one
  // above the highest lane. If each clip were placed against the project as it was at the start,
  // both would land on lane 2.
  const auto r = run(p, add({cid(4), cid(5)}, 50));
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_NE(change_of(*r, cid(4)), nullptr);
  ASSERT_NE(change_of(*r, cid(5)), nullptr);
  EXPECT_EQ(change_of(*r, cid(4))->after.lane_index, 2);
  EXPECT_EQ(change_of(*r, cid(5))->after.lane_index, 3);
}

// Clip 9 overlaps clip 2 on lane 0, and the group has no titles lane to offer because its member
// is on the screen track. The remaining choice is one above the highest lane, but 65535 is the
// largest value of the 16-bit lane number, and adding one would wrap round to 0. The command has
// to refuse instead.
TEST(ClipGroupAdd, NoLaneAboveTheLastIsRefused) {
  const Project p = project({in_group(clip(1, TrackKind::Screen, 0, 1), 50), title(2, 0, 2),
                             title(9, 1, 1), on_lane(title(3, 5, 1), 65535)});
  EXPECT_EQ(refusal(run(p, add({cid(9)}, 50))),
            "no free lane left on the Titles track: every lane up to 65535 is taken or locked");
}

TEST(ClipGroupAdd, ALaneMovesInFrontOfTheGroupsFrontmostLane) {
  // Back to front: screen 0, titles 0 (the group), titles 1 (another clip), titles 2 (the
  // loose title, alone). It keeps lane 2, which now stands just in front of titles 0.
  const Project p = project({clip(5, TrackKind::Screen, 0, 9), in_group(title(1, 0, 1), 50),
                             on_lane(title(2, 0, 1), 1), on_lane(title(9, 3, 1), 2)});
  const auto r = run(p, add({cid(9)}, 50));
  ASSERT_TRUE(r) << refusal(r);
  // The clip's change comes first and the stack's second. The clip needs an entry even though its
  // lane number stays 2, because its membership changed.
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ(changed((*r)[0]).after.lane_index, 2);
  const ch::StackChanged* s = stack_of(*r);
  ASSERT_NE(s, nullptr);
  // The old order is expected to be empty although four lanes are in use, while the new one names
  // all four from back to front. An expectation that spelled out the old order would fail.
  EXPECT_TRUE(s->before.empty());
  const std::vector<LaneKey> want = {{TrackKind::Screen, 0},
                                     {TrackKind::Titles, 0},
                                     {TrackKind::Titles, 2},
                                     {TrackKind::Titles, 1}};
  EXPECT_EQ(s->after, want);

  // A member already in, directly in front of the group's other lane: nothing to do.
  const Project q = project({in_group(title(1, 0, 1), 50), on_lane(in_group(title(3, 0, 1), 50), 1),
                             on_lane(title(9, 3, 1), 2)});
  const auto again = run(q, add({cid(3)}, 50));
  ASSERT_TRUE(again) << refusal(again);
  EXPECT_TRUE(again->empty());
}

// The second mention must not produce a second entry. Lane 1 already stands directly in front of
// the group's lane 0, so no stack change is added either, and the single entry is the clip
// joining.
TEST(ClipGroupAdd, AClipListedTwiceIsPutInOnce) {
  const Project p = project({in_group(title(1, 0, 1), 50), on_lane(title(2, 3, 1), 1)});
  const auto r = run(p, add({cid(2), cid(2)}, 50));
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(changed((*r)[0]).after.lane_index, 1);
  EXPECT_EQ(changed((*r)[0]).after.group->id, gid(50));
}

// Clips 2 and 3 cover the same second on lane 4, which would send a title to another lane. On the
// Group track the clip stays where it is, and the only change is its membership.
TEST(ClipGroupAdd, AGroupTrackClipKeepsItsLane) {
  const Project p =
      project({in_group(title(1, 0, 1), 50), clip(2, TrackKind::Group, 0, 1, ClipKind::Group, 4),
               clip(3, TrackKind::Group, 0, 1, ClipKind::Group, 4)});
  const auto r = run(p, add({cid(2)}, 50));
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(changed((*r)[0]).after.lane_index, 4);
}

// ---- clip_group_rename and clip_group_scale_contents ----

TEST(ClipGroupRename, NamesAreTrimmedCutAndNeverEmpty) {
  const Project p =
      project({in_group(title(1, 0, 1), 50), on_lane(in_group(title(2, 0, 1), 50), 1)});
  struct Case {
    const char* name;
    std::string given;
    std::string want;
  };
  // The letter takes two bytes in UTF-8, so 61 of them make 122 bytes and the expected 60
  // characters are the first 120. A cut at 60 bytes would leave only 30 letters.
  std::string e61;
  for (int i = 0; i < 61; ++i) e61 += "é";
  const Case cases[] = {
      {"trimmed", " \t Lower third\n", "Lower third"},
      {"only white space", "   ", "Group"},
      {"empty", "", "Group"},
      {"70 characters keep 60", std::string(70, 'a'), std::string(60, 'a')},
      {"60 characters, not bytes", e61, e61.substr(0, 120)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = run(p, ClipGroupRename{gid(50), c.given});
    ASSERT_TRUE(r) << refusal(r);
    // The name is stored on each member, so a rename has to produce one change per member. If one
    // were missed, the group would carry two names.
    ASSERT_EQ(r->size(), 2u);
    for (const Change& e : *r) EXPECT_EQ(changed(e).after.group->name, c.want);
  }
  // Giving the name the group already has yields an empty list and not a refusal.
  const auto same = run(p, ClipGroupRename{gid(50), "Card"});
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());
}

// Both clips have a sub-group called "Row", but with ids 51 and 52. Only the clip with 51 may
// change, which shows that the part is found by its id and not by its name, and that the group's
// own name is left alone.
TEST(ClipGroupRename, ASubGroupNameChangesOnlyItsMembers) {
  const Project p = project({in_group(title(1, 0, 1), 50, {part(51, "Row")}),
                             on_lane(in_group(title(2, 0, 1), 50, {part(52, "Row")}), 1)});
  const auto r = run(p, ClipGroupRename{gid(51), "Top"});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 1u);
  const Clip& after = changed((*r)[0]).after;
  EXPECT_EQ(after.id, cid(1));
  EXPECT_EQ(after.group->name, "Card");
  EXPECT_EQ(after.group->parts[0].name, "Top");
}

// These three commands share the search for members. An id that no clip carries is reported as an
// empty member list, with other words than `ClipGroupAdd` uses. One member on a locked lane
// refuses the whole edit, even though the other member's lane is open, so a group is never changed
// in part.
TEST(ClipGroupMembers, Refusals) {
  Project p = project({in_group(title(1, 0, 1), 50), on_lane(in_group(title(2, 0, 1), 50), 1)});
  lock(p, TrackKind::Titles, 1);
  const std::string none = "group must list at least one item";
  const std::string locked = "lane Titles #1 is locked: unlock it with lane_set_locked";
  EXPECT_EQ(refusal(run(p, ClipGroupRename{gid(9), "X"})), none);
  EXPECT_EQ(refusal(run(p, ClipGroupScaleContents{gid(9), true})), none);
  EXPECT_EQ(refusal(run(p, ClipGroupDepth{gid(9), 9000})), none);  // before the spacing
  EXPECT_EQ(refusal(run(p, ClipGroupRename{gid(50), "X"})), locked);
  EXPECT_EQ(refusal(run(p, ClipGroupScaleContents{gid(50), true})), locked);
  EXPECT_EQ(refusal(run(p, ClipGroupDepth{gid(50), 10})), locked);
}

// Scaling belongs to the group as a whole. Naming part 51, which only clip 1 is in, therefore also
// changes clip 2. Clip 4 is in group 60 and must not appear in the result.
TEST(ClipGroupScaleContents, ASubGroupIdSetsTheWholeGroup) {
  Clip scaled = on_lane(in_group(title(3, 0, 1), 50), 2);
  scaled.group->scale_contents = true;
  const Project p = project({in_group(title(1, 0, 1), 50, {part(51, "Row")}),
                             on_lane(in_group(title(2, 0, 1), 50), 1), scaled,
                             on_lane(in_group(title(4, 0, 1), 60), 3)});
  const auto r = run(p, ClipGroupScaleContents{gid(51), true});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 2u);  // the third member already scales
  EXPECT_EQ(changed((*r)[0]).after.id, cid(1));
  EXPECT_EQ(changed((*r)[1]).after.id, cid(2));
  for (const Change& e : *r) EXPECT_TRUE(changed(e).after.group->scale_contents);
}

// ---- clip_group_depth ----

TEST(ClipGroupDepth, SpacingOutOfRange) {
  const Project p = project({in_group(title(1, 0, 1), 50)});
  struct Case {
    float spacing;
    std::string refused;
  };
  // The number shown is the spacing cut towards zero: 6000.7 shows as 6000. The check itself uses
  // the full value, so -5000.5 is refused although it prints as -5000. NaN prints as 0, and values
  // too large for a 64-bit integer print as its smallest or largest value, which avoids an
  // undefined conversion from float.
  const Case cases[] = {
      {6000.7f, "spacing must be -5000–5000 (got 6000)"},
      {-5000.5f, "spacing must be -5000–5000 (got -5000)"},
      {kNaN, "spacing must be -5000–5000 (got 0)"},
      {-kInf, "spacing must be -5000–5000 (got -9223372036854775808)"},
      {3e38f, "spacing must be -5000–5000 (got 9223372036854775807)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    EXPECT_EQ(refusal(run(p, ClipGroupDepth{gid(50), c.spacing})), c.refused);
  }
  // The limit itself is accepted.
  EXPECT_TRUE(run(p, ClipGroupDepth{gid(50), -5000}));
}

TEST(ClipGroupDepth, LayersStepBackByStackOrder) {
  // Back to front A (titles 0), B (titles 1, with a z key of 5), C (titles 2) and D beside C;
  // E on a sound lane has no depth.
  Clip a = in_group(title(1, 0, 1), 50);
  a.transform.z = 3;
  Clip b = on_lane(in_group(title(2, 0, 1), 50), 1);
  b.keyframes = {key(AnimProp::Z, 0, 5), key(AnimProp::X, 0, 5)};
  Clip c = on_lane(in_group(title(3, 0, 1), 50), 2);
  c.transform.z = 7;
  Clip d = on_lane(in_group(title(4, 2, 1), 50), 2);
  Clip e = in_group(clip(5, TrackKind::Music, 0, 1, ClipKind::Music), 50);
  e.transform.z = 4;
  const Project p = project({a, b, c, d, e});

  // Depth is the spacing times the number of the group's visual lanes in front. C is frontmost and
  // gets 0, B gets 10 and A gets 20, whatever z they had before. D shares C's lane and therefore
  // its depth. The music clip is neither counted nor changed.
  const auto r = run(p, ClipGroupDepth{gid(50), 10});
  ASSERT_TRUE(r) << refusal(r);
  const Project after = applied(p, *r);
  EXPECT_EQ(find(after, cid(1)).transform.z, 20);
  EXPECT_EQ(find(after, cid(2)).transform.z, 10);
  // A z key moves by the same amount as the clip's own z, here from 5 to 15, so the animation
  // keeps its shape around the new depth. The x key stays as it is.
  EXPECT_EQ(find(after, cid(2)).keyframes,
            (std::vector{key(AnimProp::Z, 0, 15), key(AnimProp::X, 0, 5)}));
  EXPECT_EQ(find(after, cid(3)).transform.z, 0);
  EXPECT_EQ(find(after, cid(4)).transform.z, 0);
  EXPECT_EQ(find(after, cid(5)).transform.z, 4);
  EXPECT_EQ(change_of(*r, cid(4)), nullptr);  // already at 0

  // Flat again: every z 0, z keys shifted by minus the old z.
  const auto flat = run(after, ClipGroupDepth{gid(50), 0});
  ASSERT_TRUE(flat) << refusal(flat);
  const Project back = applied(after, *flat);
  EXPECT_EQ(find(back, cid(1)).transform.z, 0);
  EXPECT_EQ(find(back, cid(2)).keyframes[0].value, 5);
}

// ---- clip_group_sync_copies ----

ClipContent text_look(std::string words, std::string font, float size, std::string color) {
  TextContent t;
  t.text = std::move(words);
  t.font = std::move(font);
  t.size = size;
  t.color = std::move(color);
  return t;
}

ClipContent shape_look(std::string fill) {
  ShapeContent s;
  s.fill = std::move(fill);
  return s;
}

// A lower third: a title and a shape, in group `group` copied from `copy_of`.
std::vector<Clip> lower_third(int first_id, int group, std::optional<std::string> copy_of,
                              double at, ClipContent words, ClipContent box) {
  Clip t = in_group(title(first_id, at, 2), group);
  t.content = std::move(words);
  Clip s = clip(first_id + 1, TrackKind::Shapes, at, 2, ClipKind::Shape);
  s = in_group(std::move(s), group);
  s.content = std::move(box);
  // The position is derived from the start time, so a group at 5 s stands at x 0.5 and one at 0 s
  // stands at x 0. This lets the tests see whether a copy kept its own place.
  for (Clip* c : {&t, &s}) {
    c->group->copy_of = copy_of;
    c->transform.x = static_cast<float>(at) / 10;
  }
  return {t, s};
}

Project two_lower_thirds() {
  std::vector<Clip> clips = lower_third(
      1, 50, std::nullopt, 0, text_look("One", "Serif", 40, "#ff0000"), shape_look("#111111"));
  // The copy gets one text span of its own. Spans refer to the words, so a sync has to treat them
  // like the words and leave them with the clip that has them.
  TextContent own = std::get<TextContent>(text_look("Two", "Sans", 20, "#00ff00"));
  own.spans.push_back({});
  own.spans[0].text = "Tw";
  // The copy key is the source group's id written as text. Only the second group carries it, so
  // the link between the two has to be found from that side.
  for (Clip& c : lower_third(3, 60, gid(50).to_string(), 5, own, shape_look("#222222")))
    clips.push_back(std::move(c));
  // Opacity, sizing and layout are set on the source alone, which makes them visible when they
  // arrive in the copy. The layout goes on both source members because each holds its own copy of
  // the group record.
  clips[0].transform.opacity = 0.5f;
  clips[0].sizing = LayerSizing{};
  clips[0].sizing->absolute = true;
  clips[0].group->layout = layout(12);
  clips[1].group->layout = layout(12);
  return project(clips);
}

TEST(ClipGroupSyncCopies, Refusals) {
  const Project p = project({in_group(title(1, 0, 1), 50, {part(51, "Row")})});
  EXPECT_EQ(refusal(run(p, ClipGroupSyncCopies{gid(50)})),
            "this group has no copies: copies come from putting the same saved preset in again, "
            "or duplicating the group");
  // A sub-group's id is not accepted here, unlike in `ClipGroupScaleContents`, where it stands for
  // the whole group.
  EXPECT_EQ(refusal(run(p, ClipGroupSyncCopies{gid(51)})), "no group " + gid(51).to_string());
}

TEST(ClipGroupSyncCopies, CopiesTakeTheLookAndKeepTheirWordsPlaceAndTime) {
  const Project p = two_lower_thirds();
  const auto r = run(p, ClipGroupSyncCopies{gid(50)});
  ASSERT_TRUE(r) << refusal(r);
  const Project after = applied(p, *r);
  const Clip& title_copy = find(after, cid(3));
  const auto& t = std::get<TextContent>(*title_copy.content);
  // Font, size and colour come from the source, while the words and their span stay. The transform
  // is split in the same way: opacity is taken, but x stays at 0.5 where the source has 0. Copying
  // the whole transform would put the copy on top of its source.
  EXPECT_EQ(t.font, "Serif");
  EXPECT_EQ(t.size, 40);
  EXPECT_EQ(t.color, "#ff0000");
  EXPECT_EQ(t.text, "Two");
  ASSERT_EQ(t.spans.size(), 1u);
  EXPECT_EQ(t.spans[0].text, "Tw");
  EXPECT_EQ(title_copy.transform.opacity, 0.5f);
  EXPECT_TRUE(title_copy.sizing && title_copy.sizing->absolute);
  EXPECT_EQ(title_copy.group->layout, layout(12));
  EXPECT_EQ(title_copy.group->id, gid(60));
  EXPECT_EQ(title_copy.transform.x, 0.5f);
  EXPECT_EQ(title_copy.start, secs(5));

  const Clip& shape_copy = find(after, cid(4));
  EXPECT_EQ(shape_copy.content, shape_look("#111111"));
  EXPECT_EQ(shape_copy.transform.x, 0.5f);

  // The source is untouched; syncing again changes nothing.
  EXPECT_EQ(find(after, cid(1)), find(p, cid(1)));
  const auto again = run(after, ClipGroupSyncCopies{gid(50)});
  ASSERT_TRUE(again) << refusal(again);
  EXPECT_TRUE(again->empty());
}

// The link works in both directions: the group that is named is the source, even when it is the
// one carrying the copy key.
TEST(ClipGroupSyncCopies, TheDuplicateSyncsBackToTheOriginal) {
  const Project p = two_lower_thirds();
  const auto r = run(p, ClipGroupSyncCopies{gid(60)});
  ASSERT_TRUE(r) << refusal(r);
  const Project after = applied(p, *r);
  const auto& t = std::get<TextContent>(*find(after, cid(1)).content);
  EXPECT_EQ(t.font, "Sans");
  EXPECT_EQ(t.text, "One");
  EXPECT_TRUE(t.spans.empty());  // the original has none of its own
  // Defaults and missing values are part of the look too. The source has opacity 1 and no layout,
  // so the 0.5 and the layout of gap 12 on the target must go, rather than being kept because
  // there is nothing to copy.
  EXPECT_EQ(find(after, cid(1)).transform.opacity, 1);
  EXPECT_FALSE(find(after, cid(1)).group->layout);
  EXPECT_EQ(find(after, cid(2)).content, shape_look("#222222"));
}

TEST(ClipGroupSyncCopies, LayersPairInOrderByRoleAndSubGroupsByName) {
  // Source: two titles in "Row" (layout 3). Copy: three titles in "Row" and a shape, which
  // has no counterpart.
  std::vector<Clip> clips;
  for (int i = 0; i < 2; ++i) {
    Clip t = on_lane(in_group(title(1 + i, 0, 1), 50, {part(51, "Row")}), i);
    t.group->parts[0].layout = layout(3);
    t.content = text_look("S", "Serif", 10.0f + i, "#000000");
    clips.push_back(t);
  }
  for (int i = 0; i < 3; ++i) {
    Clip t = on_lane(in_group(title(3 + i, 5, 1), 60, {part(61, "Row")}), i);
    t.group->copy_of = gid(50).to_string();
    t.content = text_look("C", "Sans", 30, "#ffffff");
    clips.push_back(t);
  }
  // This has to come before the shape is added, while the last clip is still title 5. The
  // different layout would show if the third title were wrongly paired with one of the two in the
  // source.
  clips.back().group->parts[0].layout = layout(9);
  Clip shape = in_group(clip(8, TrackKind::Shapes, 5, 1, ClipKind::Shape), 60, {part(61, "Row")});
  shape.group->copy_of = gid(50).to_string();
  shape.content = shape_look("#333333");
  clips.push_back(shape);
  const Project p = project(clips);

  const auto r = run(p, ClipGroupSyncCopies{gid(50)});
  ASSERT_TRUE(r) << refusal(r);
  const Project after = applied(p, *r);
  // The sizes 10 and 11 tell the two source titles apart, so these lines prove that the first
  // pairs with the first and the second with the second. The sub-group ids differ, 51 against 61,
  // so the layout can only have been matched by the name "Row".
  EXPECT_EQ(std::get<TextContent>(*find(after, cid(3)).content).size, 10);
  EXPECT_EQ(std::get<TextContent>(*find(after, cid(4)).content).size, 11);
  EXPECT_EQ(find(after, cid(3)).group->parts[0].layout, layout(3));
  EXPECT_EQ(find(after, cid(5)), find(p, cid(5)));  // a third "Row" title: no counterpart
  EXPECT_EQ(find(after, cid(8)), find(p, cid(8)));  // no shape in the source
  EXPECT_EQ(r->size(), 2u);
}

TEST(ClipGroupSyncCopies, SubGroupLayoutsPairOnlyByName) {
  Clip src = in_group(title(1, 0, 1), 50, {part(51, "Row")});
  src.group->parts[0].layout = layout(3);
  Clip copy = on_lane(in_group(title(2, 0, 1), 60, {part(61, "Column")}), 1);
  copy.group->copy_of = gid(50).to_string();
  copy.group->parts[0].layout = layout(9);
  // Other sub-group names give other layer keys: the layers do not pair at all.
  const auto r = run(project({src, copy}), ClipGroupSyncCopies{gid(50)});
  ASSERT_TRUE(r) << refusal(r);
  EXPECT_TRUE(r->empty());

  // One key from differently cut names ("A/B" against "A", "B"): the layers pair, and the
  // part whose name differs keeps its layout.
  src.group->parts[0].name = "A/B";
  // The group layout serves as the sign that the layers did pair. Without it, an unchanged part
  // layout could also mean that nothing was synced.
  src.group->layout = layout(5);
  copy.group->parts = {part(61, "A"), part(62, "B")};
  copy.group->parts[0].layout = layout(9);
  const Project q = project({src, copy});
  const auto paired = run(q, ClipGroupSyncCopies{gid(50)});
  ASSERT_TRUE(paired) << refusal(paired);
  const Project synced = applied(q, *paired);
  const Clip& after = find(synced, cid(2));
  EXPECT_EQ(after.group->layout, layout(5));
  EXPECT_EQ(after.group->parts[0].layout, layout(9));
}

ClipContent rounded_picture() {
  qm_core::model::clip::ImageContent i;
  i.corner_radius = 8;
  return i;
}

TEST(ClipGroupSyncCopies, ContentKindsDecideWhatIsTaken) {
  struct Case {
    const char* name;
    std::optional<ClipContent> source, own, want;
  };
  // A NaN size makes this look one that cannot be written out and read back. The copy then keeps
  // its content in full, with no mixture of old and new fields.
  TextContent broken = std::get<TextContent>(text_look("S", "Serif", kNaN, "#000000"));
  const Case cases[] = {
      {"neither has content", std::nullopt, std::nullopt, std::nullopt},
      {"pictures take the whole look", ClipContent(qm_core::model::clip::ImageContent{}),
       rounded_picture(), ClipContent(qm_core::model::clip::ImageContent{})},
      {"a text look that does not read back is not taken", ClipContent(broken),
       text_look("C", "Sans", 30, "#ffffff"), text_look("C", "Sans", 30, "#ffffff")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip src = in_group(title(1, 0, 1), 50);
    src.content = c.source;
    // Set in each row so that the last check shows the rest of the look is still taken when the
    // content is absent or refused. The two are handled separately.
    src.transform.opacity = 0.25f;
    Clip copy = on_lane(in_group(title(2, 0, 1), 60), 1);
    copy.group->copy_of = gid(50).to_string();
    copy.content = c.own;
    const Project p = project({src, copy});
    const auto r = run(p, ClipGroupSyncCopies{gid(50)});
    ASSERT_TRUE(r) << refusal(r);
    const Project synced = applied(p, *r);
    const Clip& after = find(synced, cid(2));
    EXPECT_EQ(after.content, c.want);
    EXPECT_EQ(after.transform.opacity, 0.25f);
  }
}

// ---- clip_group_set_motion ----

ClipGroupSetMotion motion_of(int group) {
  // Only the id is filled in, so a command built from this carries just the fields that a test
  // goes on to set.
  ClipGroupSetMotion m;
  m.group_id = gid(group);
  return m;
}

// Members 1 and 2 of group 50; member 1 is also in sub-group 51. Both carry a motion for 50
// with a key.
Project moving_group() {
  GroupMotion m;
  m.group = gid(50);
  m.x = 0.2f;
  // The key is there to show which edits keep animation and which remove it: setting values keeps
  // it, resetting drops it.
  m.keyframes = {key(AnimProp::X, 0, 0.1f)};
  Clip a = in_group(title(1, 0, 1), 50, {part(51, "Row")});
  Clip b = on_lane(in_group(title(2, 0, 1), 50), 1);
  a.group_motions = {m};
  b.group_motions = {m};
  return project({a, b});
}

TEST(ClipGroupSetMotion, Refusals) {
  Project p = moving_group();
  struct Case {
    const char* name;
    std::function<void(ClipGroupSetMotion&)> set;
    std::string refused;
  };
  const std::string pivot = "pivot is 0–1 of the canvas";
  // Two rows carry two faults each to pin the order of checks: x is reported ahead of opacity, and
  // the values ahead of the pivot. NaN and infinity get a message of their own, so they are caught
  // before a range is quoted. The z row shows that an infinite value is refused there too.
  const Case cases[] = {
      {"no such group", [](ClipGroupSetMotion& m) { m.group_id = gid(9); },
       "no group with that id"},
      {"opacity 1.5", [](ClipGroupSetMotion& m) { m.opacity = 1.5f; },
       "opacity must be 0–1 (got 1.5)"},
      {"x 10.5", [](ClipGroupSetMotion& m) { m.x = 10.5f; }, "x/y must be -10–10 (got 10.5)"},
      {"y -11", [](ClipGroupSetMotion& m) { m.y = -11; }, "x/y must be -10–10 (got -11)"},
      {"scale 20.5", [](ClipGroupSetMotion& m) { m.scale = 20.5f; },
       "scale must be 0–20 (got 20.5)"},
      {"scale below 0", [](ClipGroupSetMotion& m) { m.scale = -0.1f; },
       "scale must be 0–20 (got -0.1)"},
      {"rotation NaN", [](ClipGroupSetMotion& m) { m.rotation = kNaN; }, "values must be numbers"},
      {"z infinite", [](ClipGroupSetMotion& m) { m.z = kInf; }, "values must be numbers"},
      {"x before opacity",
       [](ClipGroupSetMotion& m) {
         m.opacity = 2;
         m.x = 11;
       },
       "x/y must be -10–10 (got 11)"},
      {"pivot down 12", [](ClipGroupSetMotion& m) { m.pivot = {{0.5f, 12}}; }, pivot},
      {"pivot NaN", [](ClipGroupSetMotion& m) { m.pivot = {{kNaN, 0.5f}}; }, pivot},
      {"values before the pivot",
       [](ClipGroupSetMotion& m) {
         m.pivot = {{0.5f, 12}};
         m.scale = 30;
       },
       "scale must be 0–20 (got 30)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a fresh command, so a fault set by one row cannot leak into the next.
    ClipGroupSetMotion m = motion_of(50);
    c.set(m);
    EXPECT_EQ(refusal(run(p, m)), c.refused);
  }
  // Locked only after the rows have run, so that none of them can be refused for the lock. Only
  // member 2 is on lane 1, and that is enough to refuse the edit for the whole group.
  lock(p, TrackKind::Titles, 1);
  ClipGroupSetMotion m = motion_of(50);
  m.y = 0.5f;
  EXPECT_EQ(refusal(run(p, m)), "lane Titles #1 is locked: unlock it with lane_set_locked");
}

TEST(ClipGroupSetMotion, ValuesReplaceTheCurrentOnesOnEveryMember) {
  const Project p = moving_group();
  ClipGroupSetMotion m = motion_of(50);
  // The x of 10 and the scale of 0 lie exactly on their limits, so this also shows that the ranges
  // include their ends. The new x replaces the 0.2 and is not added to it.
  m.x = 10;
  m.scale = 0;
  m.rotation = 720;
  m.pivot = {{-2, 3}};
  const auto r = run(p, m);
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 2u);
  GroupMotion want;
  want.group = gid(50);
  want.x = 10;
  want.scale = 0;
  want.rotation = 720;
  want.pivot = {{-2, 3}};
  want.keyframes = {key(AnimProp::X, 0, 0.1f)};  // keys stay when values are set
  for (const Change& e : *r) EXPECT_EQ(changed(e).after.group_motions, std::vector{want});

  // The same values again: nothing changes.
  const auto again = run(applied(p, *r), m);
  ASSERT_TRUE(again) << refusal(again);
  EXPECT_TRUE(again->empty());
}

TEST(ClipGroupSetMotion, ResetAndCenterPivot) {
  const Project p = moving_group();
  ClipGroupSetMotion reset = motion_of(50);
  reset.reset = true;
  const auto off = run(p, reset);
  ASSERT_TRUE(off) << refusal(off);
  ASSERT_EQ(off->size(), 2u);
  // A plain reset removes the motion entry from each member, keys included, instead of leaving an
  // entry full of defaults behind.
  for (const Change& e : *off) EXPECT_TRUE(changed(e).after.group_motions.empty());

  // A reset is applied before the values given with it: the old x of 0.2 and its key are gone, and
  // only the scale of 2 is left.
  reset.scale = 2;
  const auto scaled = run(p, reset);
  ASSERT_TRUE(scaled) << refusal(scaled);
  GroupMotion want;
  want.group = gid(50);
  want.scale = 2;
  for (const Change& e : *scaled) EXPECT_EQ(changed(e).after.group_motions, std::vector{want});

  ClipGroupSetMotion both = motion_of(50);
  both.pivot = {{0.5f, 0.5f}};
  // When a pivot and centring are both asked for, centring wins. It means having no pivot stored,
  // which is already the case here, so no change results.
  both.center_pivot = true;
  const auto centred = run(p, both);
  ASSERT_TRUE(centred) << refusal(centred);
  EXPECT_TRUE(centred->empty());  // no pivot before, none after
}

TEST(ClipGroupSetMotion, ASubGroupMovesOnlyItsMembers) {
  const Project p = moving_group();
  ClipGroupSetMotion m = motion_of(51);
  m.opacity = 0.5f;
  const auto r = run(p, m);
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 1u);
  const Clip& after = changed((*r)[0]).after;
  EXPECT_EQ(after.id, cid(1));
  // Clip 1 now has two motions, one for the group and one for the sub-group, and the new one comes
  // after the old. The group's motion must stay as it was, since clip 2 still carries the same
  // one.
  ASSERT_EQ(after.group_motions.size(), 2u);
  EXPECT_EQ(after.group_motions[0], find(p, cid(1)).group_motions[0]);
  EXPECT_EQ(after.group_motions[1].group, gid(51));
  EXPECT_EQ(after.group_motions[1].opacity, 0.5f);
  EXPECT_EQ(after.group_motions[1].x, 0);  // a new motion starts from the defaults
}

// ---- through the command envelope ----

CommandCall call_of(const std::string& json) {
  auto call = CommandCall::from_value(nlohmann::json::parse(json));
  EXPECT_TRUE(call) << json;
  // A failed expectation does not stop the test, so an empty call is returned instead of reading a
  // result that is not there. Text that is not valid JSON does not get this far, because the
  // parser throws.
  return call ? *call : CommandCall();
}

TEST(GroupEditCommands, AppliedAsJsonCalls) {
  const Project p = moving_group();
  // The id is spliced between raw string literals. In each command the quote just before the
  // closing bracket of the first literal, and the one opening the next, belong to the JSON and
  // surround the id.
  const std::string g = gid(50).to_string();
  const auto rename = call_of(R"({"command": "clip_group_rename", "args": {"group_id": ")" + g +
                              R"(", "name": " Hi "}})");
  const auto r = rename.apply(p);
  ASSERT_TRUE(r) << refusal(r);
  EXPECT_EQ(changed(r->front()).after.group->name, "Hi");

  const auto depth = call_of(R"({"command": "clip_group_depth", "args": {"group_id": ")" + g +
                             R"(", "spacing": 6000.7}})");
  EXPECT_EQ(refusal(depth.apply(p)), "spacing must be -5000–5000 (got 6000)");

  const auto move = call_of(R"({"command": "clip_group_set_motion", "args": {"group_id": ")" + g +
                            R"(", "opacity": 1.5}})");
  EXPECT_EQ(refusal(move.apply(p)), "opacity must be 0–1 (got 1.5)");

  const auto sync =
      call_of(R"({"command": "clip_group_sync_copies", "args": {"group_id": ")" + g + R"("}})");
  EXPECT_EQ(refusal(sync.apply(p)),
            "this group has no copies: copies come from putting the same saved preset in again, "
            "or duplicating the group");
}

// ---- apply, undo, redo ----

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// Putting clip 9 into the group gives both a membership change and a new stack order, so undo and
// redo have to handle two kinds of change in one step.
Project stacked_group() {
  return project({clip(5, TrackKind::Screen, 0, 9), in_group(title(1, 0, 1), 50),
                  on_lane(title(2, 0, 1), 1), on_lane(title(9, 3, 1), 2)});
}

const std::vector<Row>& rows() {
  // Each row names a project builder and a function that returns the commands to run on it. The
  // table is a local static: it is built on the first call, and the returned reference stays valid
  // afterwards.
  static const std::vector<Row> list = {
      {"clip_group_add_restacks", stacked_group,
       [] { return std::vector{command(add({cid(9)}, 50))}; }},
      {"clip_group_rename", moving_group,
       [] { return std::vector{command(ClipGroupRename{gid(50), "Lower third"})}; }},
      {"clip_group_scale_contents", moving_group,
       [] { return std::vector{command(ClipGroupScaleContents{gid(51), true})}; }},
      {"clip_group_depth", moving_group,
       [] { return std::vector{command(ClipGroupDepth{gid(50), 25})}; }},
      {"clip_group_sync_copies", two_lower_thirds,
       [] { return std::vector{command(ClipGroupSyncCopies{gid(50)})}; }},
      {"clip_group_set_motion", moving_group,
       [] {
         // Combines both kinds of edit: the reset drops the stored x and its key, and the rotation
         // then starts a new motion. Undo must bring back the old values together with the key.
         ClipGroupSetMotion m = motion_of(50);
         m.reset = true;
         m.rotate_y = 30;
         return std::vector{command(m)};
       }},
  };
  return list;
}

QM_ROUND_TRIP_ROWS(GroupEditCommands, rows);

}  // namespace commands_group_edit_test
