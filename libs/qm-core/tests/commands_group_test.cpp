// Making groups and sub-groups, setting a group's length by one edge, and putting a saved group
// into the project. Refusal texts are what people and agents read, so they are pinned exactly.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_group.hpp"
#include "qm/core/commands/clip/clip_group_insert.hpp"
#include "qm/core/commands/clip/clip_group_trim.hpp"
#include "qm/core/commands/command_call.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_group_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_group::ClipGroupCreate;
using qm_core::commands::clip::clip_group_insert::ClipGroupInsert;
using qm_core::commands::clip::clip_group_trim::ClipGroupTrim;
using qm_core::commands::clip::clip_trim::TrimEdge;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::GroupMotion;
using qm_core::model::clip::GroupPart;
using qm_core::model::project::Aspect;
using qm_core::model::timeline::LaneKey;

// Built from the id's own text form, so the expected refusal follows however a ClipId prints
// itself.
std::string not_found(int n) { return "clip " + cid(n).to_string() + " not found"; }
// The lane number is printed as stored, counting from 0: locked_text("Images", 0) starts with
// "lane Images #0 is locked".
std::string locked_text(const char* track, int lane) {
  return std::string("lane ") + track + " #" + std::to_string(lane) +
         " is locked: unlock it with lane_set_locked";
}

// The part depends only on the number, so two calls to part(10) give equal parts with id gid(10)
// and name "P10". Tests of shared paths rely on that equality, because a part is compared by all
// its fields and not just its id.
GroupPart part(int n) { return GroupPart{gid(n), "P" + std::to_string(n), std::nullopt, false}; }

// A clip in group `g` whose path runs through the parts numbered `parts`, outermost first.
Clip in_group(Clip c, int g, std::vector<int> parts = {}) {
  // Each clip carries its own copy of the group record. Id and name come from `g` alone, so clips
  // made with the same number agree on both and differ only in their parts. Any group the clip had
  // before is replaced.
  ClipGroup group;
  group.id = gid(g);
  group.name = "G" + std::to_string(g);
  for (int p : parts) group.parts.push_back(part(p));
  c.group = group;
  return c;
}

// A loose clip and a clip directly in a group both give an empty path, so a test that cares about
// the difference must check the group id as well.
std::vector<GroupId> path_ids(const Clip& c) {
  std::vector<GroupId> out;
  if (c.group)
    for (const GroupPart& p : c.group->parts) out.push_back(p.id);
  return out;
}

// Keeps the order of the list, so a test can pin which clip changes first. It reads every entry as
// a clip change; lists that also hold added clips or media go through added() and media_added()
// instead.
std::vector<ClipId> ids_of(const ChangeList& list) {
  std::vector<ClipId> out;
  for (const Change& c : list) out.push_back(changed(c).after.id);
  return out;
}

// Takes the command through its JSON form, so argument names and parsing are covered too, which
// run() with a ready-made struct doesn't do. An unreadable call is turned into a refusal, so the
// caller's ASSERT stops the test before an empty call is used.
Result apply_json(const Project& p, const std::string& json) {
  auto call = CommandCall::from_value(nlohmann::json::parse(json));
  EXPECT_TRUE(call) << json;
  if (!call) return std::unexpected(CoreError::invalid("unreadable call"));
  return call->apply(p);
}

// ---- clip_group_create ----

TEST(ClipGroupCreate, LooseClipsFormAGroupNamedGroupThroughJson) {
  const Project p = project({title(1, 0, 2), title(2, 1, 2), title(3, 0, 1)});
  // The clips are listed as 2, then 1, against their order in the project, to show that the
  // changes follow the order of the arguments. Clip 3 isn't listed and must not appear in the
  // result.
  const Result r =
      apply_json(p, R"({"command": "clip_group_create", "args": {"clip_ids": [")" +
                        cid(2).to_string() + R"(", ")" + cid(1).to_string() + R"("]}})");
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(ids_of(*r), (std::vector{cid(2), cid(1)}));
  const ClipGroup& g = *changed((*r)[0]).after.group;
  EXPECT_EQ(g.name, "Group");
  // The new id can't be known beforehand, so the test only asks that it isn't the default one.
  EXPECT_NE(g.id, GroupId{});
  EXPECT_TRUE(g.parts.empty());
  EXPECT_FALSE(g.layout);
  EXPECT_FALSE(g.copy_of);
  EXPECT_FALSE(g.scale_contents);
  // Compares the whole record: both clips must hold the same fresh id and settings, or they would
  // count as two groups.
  EXPECT_EQ(changed((*r)[1]).after.group, g);
}

TEST(ClipGroupCreate, Names) {
  const Project p = project({title(1, 0, 2), title(2, 1, 2)});
  struct Case {
    const char* name;
    std::optional<std::string> given;
    std::string kept;
  };
  const std::string eighty(80, 'n');
  std::string accents;
  // Each "é" takes two bytes in UTF-8, so 61 of them are 122 bytes. Keeping 60 characters leaves
  // 120 bytes; a limit of 60 bytes would have left only 30 characters.
  for (int i = 0; i < 61; ++i) accents += "é";
  const Case cases[] = {
      {"none", std::nullopt, "Group"},
      {"spaces only", std::string("   \t "), "Group"},
      {"trimmed", std::string("  Lower third \n"), "Lower third"},
      {"eighty characters", eighty, std::string(60, 'n')},
      {"cut by characters, not bytes", accents, accents.substr(0, 120)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(p, ClipGroupCreate{{cid(1), cid(2)}, c.given, std::nullopt});
    ASSERT_TRUE(r) << refusal(r);
    EXPECT_EQ(changed((*r)[0]).after.group->name, c.kept);
  }
}

TEST(ClipGroupCreate, SubGroupGoesAtTheDepthTheClipsShare) {
  // Paths [A, B], [A, C] and [A] in group G.
  const Project p =
      project({in_group(title(1, 0, 2), 1, {10, 11}), in_group(title(2, 0, 2), 1, {10, 12}),
               in_group(clip(3, TrackKind::Shapes, 0, 2, ClipKind::Shape), 1, {10})});
  // `depth` is the index the new part takes in each clip's path. Without `into` it follows the
  // beginning all three paths share, here [10], so 1. With the group's id it goes outermost, at 0.
  // With part 10 it goes right below that part, so 1 again.
  struct Case {
    const char* name;
    std::optional<GroupId> into;
    std::size_t depth;
  };
  const Case cases[] = {
      {"shared beginning", std::nullopt, 1},
      {"into the group", gid(1), 0},
      {"into the shared part", gid(10), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(p, ClipGroupCreate{{cid(1), cid(2), cid(3)}, "Row", c.into});
    ASSERT_TRUE(r) << refusal(r);
    ASSERT_EQ(ids_of(*r), (std::vector{cid(1), cid(2), cid(3)}));
    // at() throws if the path is too short, so a part made at the wrong depth fails here and
    // doesn't read past the end.
    const GroupPart& made = changed((*r)[0]).after.group->parts.at(c.depth);
    EXPECT_EQ(made.name, "Row");
    EXPECT_TRUE(made.inner);
    EXPECT_FALSE(made.layout);
    // Taken from the first clip's result because the id is fresh; the loop below then requires the
    // same id in all three clips.
    const GroupId n = made.id;
    std::vector<std::vector<GroupId>> want = {{gid(10), gid(11)}, {gid(10), gid(12)}, {gid(10)}};
    // Inserting the new id turns [10, 11] into [10, n, 11] at depth 1 and into [n, 10, 11] at
    // depth 0. Clip 3, whose path is only [10], gets [10, n] or [n, 10].
    for (auto& path : want) path.insert(path.begin() + static_cast<std::ptrdiff_t>(c.depth), n);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(path_ids(changed((*r)[i]).after), want[i]);
      EXPECT_EQ(changed((*r)[i]).after.group->id, gid(1));
    }
  }
}

// The minimum of two clips holds only without `into`: naming the group lets a single clip form a
// sub-group. The loose clip 2 isn't listed, so there is exactly one change.
TEST(ClipGroupCreate, OneClipMakesASubGroupWithInto) {
  const Project p = project({in_group(title(1, 0, 2), 1), title(2, 0, 1)});
  const Result r = run(p, ClipGroupCreate{{cid(1)}, std::nullopt, gid(1)});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 1u);
  ASSERT_EQ(changed((*r)[0]).after.group->parts.size(), 1u);
  EXPECT_EQ(changed((*r)[0]).after.group->parts[0].name, "Group");
}

// Without `into`, clips that share no group get a new top-level one. Their old group ids and parts
// are dropped, so clip 1 loses part 10 and both end with an empty path.
TEST(ClipGroupCreate, ClipsOfDifferentGroupsLeaveThemForANewOne) {
  const Project p = project({in_group(title(1, 0, 2), 1, {10}), in_group(title(2, 3, 2), 2)});
  const Result r = run(p, ClipGroupCreate{{cid(1), cid(2)}, std::nullopt, std::nullopt});
  ASSERT_TRUE(r) << refusal(r);
  const ClipGroup& g = *changed((*r)[0]).after.group;
  EXPECT_NE(g.id, gid(1));
  EXPECT_NE(g.id, gid(2));
  EXPECT_TRUE(g.parts.empty());
  EXPECT_EQ(changed((*r)[1]).after.group, g);
}

TEST(ClipGroupCreate, RegroupingTheSameClipsStillChangesThem) {
  const Project p = project({in_group(title(1, 0, 2), 1), in_group(title(2, 3, 2), 2)});
  // The first call takes the clips out of groups 1 and 2. Its result must be applied before the
  // second call, which behaves differently because the clips now share a group.
  const Project once = applied(p, *run(p, ClipGroupCreate{{cid(1), cid(2)}, "Group", {}}));
  // Two clips of one group without `into` and with nothing shared below: a sub-group at 0.
  const Result again = run(once, ClipGroupCreate{{cid(1), cid(2)}, "Group", {}});
  ASSERT_TRUE(again) << refusal(again);
  EXPECT_EQ(again->size(), 2u);
}

TEST(ClipGroupCreate, Refusals) {
  Project p = project({in_group(title(1, 0, 2), 1, {10, 11}), in_group(title(2, 0, 2), 1, {10, 12}),
                       in_group(title(3, 3, 1), 2), title(4, 5, 1),
                       in_group(clip(5, TrackKind::Shapes, 0, 2, ClipKind::Shape), 1, {10}),
                       in_group(clip(6, TrackKind::Images, 0, 2, ClipKind::Image), 1, {10})});
  // Only clip 6 sits on this lane, so the other cases aren't affected by the lock.
  lock(p, TrackKind::Images, 0);
  // The same part id with another name differs field by field from the first clip's path.
  Project renamed = p;
  // Only clip 2's outer part is renamed and its id stays gid(10). The refusal in that case
  // therefore shows that matching ids alone don't make a shared part.
  for (Clip& c : renamed.timeline.clips)
    if (c.id == cid(2)) c.group->parts[0].name = "Other";
  struct Case {
    const char* name;
    const Project* project;
    ClipGroupCreate args;
    std::string refused;
  };
  const std::string not_all = "the clips aren't all in that group";
  // With `into` the count of clips isn't what is reported: an empty list says the clips aren't all
  // in that group, while without `into` it says a group needs two or more. The two locked cases
  // take different routes: clips 4 and 6 would form a new group, clips 5 and 6 share [10] and
  // would form a sub-group. Both must refuse.
  const Case cases[] = {
      {"one clip", &p, {{cid(1)}, {}, {}}, "a group needs two or more clips"},
      {"none", &p, {{}, {}, {}}, "a group needs two or more clips"},
      {"none into", &p, {{}, {}, gid(1)}, not_all},
      {"different groups into", &p, {{cid(1), cid(3)}, {}, gid(1)}, not_all},
      {"a loose clip into", &p, {{cid(1), cid(4)}, {}, gid(1)}, not_all},
      {"into a part of another path", &p, {{cid(1), cid(2)}, {}, gid(12)}, not_all},
      {"into a part only the first has", &p, {{cid(1), cid(2)}, {}, gid(11)}, not_all},
      {"into a part the other lacks", &p, {{cid(1), cid(5)}, {}, gid(11)}, not_all},
      {"into a part that differs by name", &renamed, {{cid(1), cid(2)}, {}, gid(10)}, not_all},
      {"missing clip", &p, {{cid(1), cid(9)}, {}, {}}, not_found(9)},
      {"locked lane", &p, {{cid(4), cid(6)}, {}, {}}, locked_text("Images", 0)},
      {"locked lane in a sub-group", &p, {{cid(5), cid(6)}, {}, {}}, locked_text("Images", 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(*c.project, c.args)), c.refused);
  }
}

TEST(ClipGroupCreate, SoundGetsRowsOfTheGroupsOwn) {
  // This sound runs from 0 to 4 s and the next from 2 to 6 s, so they overlap for two seconds
  // while starting on the same lane.
  const Clip a = clip(1, TrackKind::Music, 0, 4, ClipKind::Music);
  const Clip b = clip(2, TrackKind::Music, 2, 4, ClipKind::Music);
  {
    SCOPED_TRACE("two overlapping sounds on one lane");
    const Project p = project({a, b, title(3, 0, 1)});
    const Result r = run(p, ClipGroupCreate{{cid(1), cid(2), cid(3)}, {}, {}});
    ASSERT_TRUE(r) << refusal(r);
    // The first sound listed keeps lane 0 and the one that overlaps it moves to lane 1, so that no
    // two sounds of the group cover each other on a row.
    EXPECT_EQ(changed((*r)[0]).after.lane_index, 0);
    EXPECT_EQ(changed((*r)[1]).after.lane_index, 1);
  }
  {
    SCOPED_TRACE("a lane that holds an unlisted clip, far off in time");
    const Project p =
        project({clip(1, TrackKind::Music, 0, 2, ClipKind::Music),
                 clip(4, TrackKind::Music, 30, 2, ClipKind::Music),
                 clip(5, TrackKind::Music, 30, 2, ClipKind::Music, 2), title(3, 0, 1)});
    const Result r = run(p, ClipGroupCreate{{cid(1), cid(3)}, {}, {}});
    ASSERT_TRUE(r) << refusal(r);
    // Lane 0 is given up although its other clip starts at 30 s and never meets this one: a lane
    // with any unlisted clip doesn't belong to the group. Lane 1 is empty and is taken, and the
    // unlisted clip on lane 2 doesn't matter.
    EXPECT_EQ(changed((*r)[0]).after.lane_index, 1);
  }
  {
    SCOPED_TRACE("locks are not looked at when choosing");
    Project p = project({a, b});
    // This lane is locked but empty, and the second sound still lands on it. The locked lanes that
    // make the command refuse above are ones a listed clip already sits on.
    lock(p, TrackKind::Music, 1);
    const Result r = run(p, ClipGroupCreate{{cid(1), cid(2)}, {}, {}});
    ASSERT_TRUE(r) << refusal(r);
    EXPECT_EQ(changed((*r)[1]).after.lane_index, 1);
  }
}

// ---- clip_group_trim ----

Clip on_lane(Clip c, std::uint16_t lane) {
  // The clip is taken by value, so the caller's clip keeps its lane.
  c.lane_index = lane;
  return c;
}
// A title of group 1 on its own lane.
Clip member(int n, double start, double length, std::uint16_t lane) {
  // Members of different length or start usually need different lanes, since titles that overlap
  // in time can't share one; cases that place clips one after the other put both on lane 0.
  return on_lane(in_group(title(n, start, length), 1), lane);
}

Time start_of(const Project& p, int n) { return find(p, cid(n)).start; }
Time end_of(const Project& p, int n) {
  const Clip& c = find(p, cid(n));
  // A clip stores its start and its duration, not its end, so the end has to be worked out.
  return Time::from_us(c.start.us + c.duration.us);
}

// `group` may also be the id of a sub-group, as the row neighbour test does with 10. On a refusal
// the expectation fails and the untouched project comes back, so the checks that follow still run
// without reading an empty result.
Project trimmed(const Project& p, TrimEdge edge, double to, int group = 1) {
  const Result r = run(p, ClipGroupTrim{gid(group), edge, secs(to)});
  EXPECT_TRUE(r) << refusal(r);
  return r ? applied(p, *r) : p;
}

TEST(ClipGroupTrim, EdgeLayersMoveWithTheEdgeAndTheRestStayUnlessPassed) {
  struct Case {
    const char* name;
    std::vector<Clip> clips;
    TrimEdge edge;
    double to;
    std::vector<double> starts;  // of clips 1, 2, 3
    std::vector<double> ends;
  };
  // The new edge is first held to a range and then applied. A start can't go below 0 or come
  // closer than 0.1 s to the earliest end: asked for 4 with an end at 2, it stops at 1.9. An end
  // likewise stops 0.1 s past the latest start: asked for 1 with a start at 3, it stops at 3.1.
  // Layers at the edge then shift by the same amount, so titles at 0 and 0.2 moved by 1 land on 1
  // and 1.2.
  const Case cases[] = {
      // A 10 s group has an edge zone of 1 s: 0.9 s in is at the edge, 1.1 s in is not.
      {"10 s group",
       {member(1, 0, 10, 0), member(2, 0.9, 9.1, 1), member(3, 1.1, 8.9, 2)},
       TrimEdge::start,
       0.5,
       {0.5, 1.4, 1.1},
       {10, 10, 10}},
      // A 2 s group has 0.25 s: the one 0.3 s in is passed by the new start and cut.
      {"2 s group",
       {member(1, 0, 2, 0), member(2, 0.2, 1.8, 1), member(3, 0.3, 1.7, 2)},
       TrimEdge::start,
       0.5,
       {0.5, 0.7, 0.5},
       {2, 2, 2}},
      {"staggered titles keep their stagger",
       {member(1, 0, 10, 0), member(2, 0.2, 9.8, 1)},
       TrimEdge::start,
       1,
       {1, 1.2},
       {10, 10}},
      {"negative start acts as 0",
       {member(1, 1, 4, 0), member(2, 1, 4, 1)},
       TrimEdge::start,
       -3,
       {0, 0},
       {5, 5}},
      {"start stops short of the earliest end",
       {member(1, 0, 2, 0), member(2, 0, 5, 1)},
       TrimEdge::start,
       4,
       {1.9, 1.9},
       {2, 5}},
      {"end stops past the latest start",
       {member(1, 0, 5, 0), member(2, 3, 2, 1)},
       TrimEdge::end,
       1,
       {0, 3},
       {3.1, 3.1}},
      {"a title inside the group stays",
       {member(1, 0, 10, 0), member(2, 3, 7, 1)},
       TrimEdge::start,
       1,
       {1, 3},
       {10, 10}},
      {"a title inside the group is cut when passed",
       {member(1, 0, 10, 0), member(2, 3, 7, 1)},
       TrimEdge::start,
       4,
       {4, 4},
       {10, 10}},
      {"one after the other: only the first moves with the start",
       {member(1, 0, 4, 0), member(2, 4, 4, 0)},
       TrimEdge::start,
       1,
       {1, 4},
       {4, 8}},
      {"one after the other: only the second moves with the end",
       {member(1, 0, 4, 0), member(2, 4, 4, 0)},
       TrimEdge::end,
       9,
       {0, 4},
       {4, 9}},
      {"sound is cut when the start moves later",
       {member(1, 1, 9, 0), in_group(clip(2, TrackKind::Music, 1, 9, ClipKind::Music), 1)},
       TrimEdge::start,
       2,
       {2, 2},
       {10, 10}},
      {"sound never moves before its own start",
       {member(1, 1, 9, 0), in_group(clip(2, TrackKind::Music, 1, 9, ClipKind::Music), 1)},
       TrimEdge::start,
       0,
       {0, 1},
       {10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Project p = trimmed(project(c.clips), c.edge, c.to);
    // Runs over the expected values because the cases have two or three clips. Clip ids count from
    // 1, so index 0 is clip 1.
    for (std::size_t i = 0; i < c.starts.size(); ++i) {
      SCOPED_TRACE(i + 1);
      EXPECT_EQ(start_of(p, static_cast<int>(i + 1)), secs(c.starts[i]));
      // Both ends are checked in every case, so a trim that slid a clip instead of changing its
      // length would fail on the edge that should stay.
      EXPECT_EQ(end_of(p, static_cast<int>(i + 1)), secs(c.ends[i]));
    }
  }
}

TEST(ClipGroupTrim, MediaAndRowNeighboursBoundTheEdges) {
  // The file is 10 s long, which is the limit a layer that plays it can't pass unless it loops.
  const std::vector<MediaRef> files = {media(1, MediaKind::video, 10)};
  {
    SCOPED_TRACE("an in-point 0.5 s into the file gives 0.5 s at the start");
    const Project p = project(
        {member(1, 1, 5, 0), in_group(with_media(clip(2, TrackKind::Screen, 1, 5), 1, 0.5), 1)},
        files);
    // The group asks for 0, one second earlier, but clip 2 begins only 0.5 s into its file. It can
    // go back by 0.5 s, from 1 to 0.5, where its in-point reaches 0. The title has no file and
    // goes all the way.
    const Project r = trimmed(p, TrimEdge::start, 0);
    EXPECT_EQ(start_of(r, 1), secs(0));
    EXPECT_EQ(start_of(r, 2), secs(0.5));
    EXPECT_EQ(find(r, cid(2)).source_in, secs(0));
  }
  {
    SCOPED_TRACE("a looped clip is not held by its file");
    Clip video = in_group(with_media(clip(2, TrackKind::Screen, 1, 5), 1, 0.5), 1);
    // Looping is the only difference from the case above, and it lets the same clip reach 0
    // instead of 0.5.
    video.looped = true;
    const Project r = trimmed(project({member(1, 1, 5, 0), video}, files), TrimEdge::start, 0);
    EXPECT_EQ(start_of(r, 2), secs(0));
  }
  {
    SCOPED_TRACE("the end reaches no further than the file");
    const Project p = project(
        {member(1, 0, 6, 0), in_group(with_media(clip(2, TrackKind::Screen, 0, 6), 1), 1)}, files);
    // Clip 2 plays from the beginning of the file and starts at 0, so it runs out at 10 s. The
    // title still goes to 12: one layer reaching its limit doesn't hold back the others.
    const Project r = trimmed(p, TrimEdge::end, 12);
    EXPECT_EQ(end_of(r, 1), secs(12));
    EXPECT_EQ(end_of(r, 2), secs(10));
  }
  {
    // Clips 1 and 4 are in group 1 but not in its sub-group 10: they bound the sub-group's
    // layers on their row.
    SCOPED_TRACE("row neighbours of the same group");
    const Project p =
        project({in_group(title(1, 0, 2), 1), in_group(title(2, 3, 3), 1, {10}),
                 on_lane(in_group(title(3, 3, 3), 1, {10}), 1), in_group(title(4, 8, 2), 1)});
    // Only clip 2 shares a row with clip 1, which ends at 2 s, so it stops there while clip 3 on
    // the next lane reaches 0. Clip 1 isn't in the sub-group and must not move.
    const Project earlier = trimmed(p, TrimEdge::start, 0, 10);
    EXPECT_EQ(start_of(earlier, 2), secs(2));
    EXPECT_EQ(start_of(earlier, 3), secs(0));
    EXPECT_EQ(start_of(earlier, 1), secs(0));
    // Starts again from `p`, not from the result of the first trim, so the two edges are tested
    // apart. Clip 2 stops at 8, where clip 4 starts; clip 3 is free to reach 10.
    const Project later = trimmed(p, TrimEdge::end, 10, 10);
    EXPECT_EQ(end_of(later, 2), secs(8));
    EXPECT_EQ(end_of(later, 3), secs(10));
  }
}

TEST(ClipGroupTrim, EntranceKeysStayWithTheStartAndExitKeysWithTheEnd) {
  // Key times are counted from the clip's own start, in milliseconds here. Clip 2 spans the same 0
  // to 10 s without keys, so both edges of the group are at the edges of clip 1.
  auto keyed = [](std::vector<std::int64_t> ms) {
    Clip c = member(1, 0, 10, 0);
    for (std::int64_t t : ms) c.keyframes.push_back(key(AnimProp::Opacity, t, 1));
    return project({c, member(2, 0, 10, 1)});
  };
  struct Case {
    const char* name;
    std::vector<std::int64_t> keys;
    TrimEdge edge;
    double to;
    std::vector<std::int64_t> after;
  };
  // The largest gap splits the keys into entrance and exit, and the stretches before the first key
  // and after the last one count as gaps. With keys at 0, 500, 9500 and 10000 the split is the 9 s
  // in the middle, so a clip two seconds longer moves only the last two. A lone key at 5000 has 5
  // s on both sides; the first gap wins, so it is an exit key and goes to 7000. Cut to 0.6 s, the
  // key at 9500 would fall to 100 and is held at 500.
  const Case cases[] = {
      {"end later", {0, 500, 9500, 10000}, TrimEdge::end, 12, {0, 500, 11500, 12000}},
      {"start later", {0, 500, 9500, 10000}, TrimEdge::start, 1, {0, 500, 8500, 9000}},
      {"exit keys held at the entrance",
       {0, 500, 9500, 10000},
       TrimEdge::end,
       0.6,
       {0, 500, 500, 600}},
      {"entrance only", {0, 500}, TrimEdge::end, 12, {0, 500}},
      {"exit only", {9000, 10000}, TrimEdge::end, 8, {7000, 8000}},
      {"a tie goes to the first gap", {5000}, TrimEdge::end, 12, {7000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Project p = trimmed(keyed(c.keys), c.edge, c.to);
    std::vector<std::int64_t> got;
    // Microseconds are brought back to milliseconds to compare with the table.
    for (const Keyframe& k : find(p, cid(1)).keyframes) got.push_back(k.time.us / 1000);
    EXPECT_EQ(got, c.after);
  }
}

TEST(ClipGroupTrim, LockedMembersStayAndOverlapsAreSettled) {
  {
    SCOPED_TRACE("a member on a locked lane keeps its times");
    Project p = project({member(1, 0, 10, 0), member(2, 0, 10, 1)});
    // Trimming passes over a locked member and goes on with the rest, where making a group out of
    // such a clip is refused.
    lock(p, TrackKind::Titles, 1);
    const Result r = run(p, ClipGroupTrim{gid(1), TrimEdge::start, secs(1)});
    ASSERT_TRUE(r) << refusal(r);
    EXPECT_EQ(ids_of(*r), (std::vector{cid(1)}));
  }
  {
    SCOPED_TRACE("a member pushed over a clip of no group lifts the group");
    // The loose title covers 3 to 5 s on lane 0. Moving the group's end to 4 s makes clip 1 run
    // into it.
    const Project p = project({member(1, 0, 2, 0), member(2, 0, 2, 1), title(3, 3, 2)});
    const Result r = run(p, ClipGroupTrim{gid(1), TrimEdge::end, secs(4)});
    ASSERT_TRUE(r) << refusal(r);
    EXPECT_EQ(ids_of(*r), (std::vector{cid(1), cid(2)}));
    const Project after = applied(p, *r);
    // The whole group goes up by one lane: clip 1 needs lane 1, which clip 2 held, so clip 2 goes
    // to lane 2 and their order is kept. The loose title stays where it is.
    EXPECT_EQ(find(after, cid(1)).lane_index, 1);
    EXPECT_EQ(find(after, cid(2)).lane_index, 2);
    EXPECT_EQ(find(after, cid(3)).lane_index, 0);
    EXPECT_EQ(end_of(after, 1), secs(4));
  }
  {
    SCOPED_TRACE("no such group");
    const Project p = project({member(1, 0, 2, 0), title(3, 3, 2)});
    EXPECT_EQ(refusal(run(p, ClipGroupTrim{gid(7), TrimEdge::end, secs(4)})),
              "that group isn't in the project");
  }
}

TEST(ClipGroupTrim, TimesAtTheLimitsAreHeldNotWrapped) {
  const Project p = project({member(1, 1, 9, 0), member(2, 1, 9, 1)});
  // With the extreme values of the 64-bit microsecond count, a plain subtraction such as new start
  // minus old start would overflow, so the limits have to be applied before any such arithmetic.
  const Time most = Time::from_us(std::numeric_limits<std::int64_t>::max());
  const Time least = Time::from_us(std::numeric_limits<std::int64_t>::min());
  const Result later = run(p, ClipGroupTrim{gid(1), TrimEdge::end, most});
  ASSERT_TRUE(later) << refusal(later);
  // Without media a layer reaches at most a day past its end.
  EXPECT_EQ(end_of(applied(p, *later), 1), secs(10 + 86400));
  const Result earlier = run(p, ClipGroupTrim{gid(1), TrimEdge::start, least});
  ASSERT_TRUE(earlier) << refusal(earlier);
  // The lowest possible time ends up as 0, the same as any negative start, and the second member
  // moves along with the first.
  EXPECT_EQ(start_of(applied(p, *earlier), 2), secs(0));
}

// ---- clip_group_insert ----

Clip saved_layer(int n, TrackKind track, double start, std::uint16_t lane = 0,
                 std::vector<int> parts = {}) {
  // Each saved layer lasts 2 s, and its kind follows the track: titles on Titles, shapes on any
  // other. All of them belong to group 50, an id that must not show up again after an insert.
  Clip c = clip(n, track, start, 2, track == TrackKind::Titles ? ClipKind::Title : ClipKind::Shape,
                lane);
  return in_group(c, 50, parts);
}

// Picks out the added clips in order and skips every other kind of change, so tests also check the
// size of the list where nothing else may be in it.
std::vector<Clip> added(const ChangeList& list) {
  std::vector<Clip> out;
  for (const Change& c : list)
    if (const auto* a = std::get_if<ch::ClipAdded>(&c)) out.push_back(a->clip);
  return out;
}
std::vector<MediaRef> media_added(const ChangeList& list) {
  std::vector<MediaRef> out;
  for (const Change& c : list)
    if (const auto* a = std::get_if<ch::MediaAdded>(&c)) out.push_back(a->media);
  return out;
}

// Layers keep their saved start times; only `at` says where the group goes. Media, stack and
// canvas are left unset for the tests that need them to fill in.
ClipGroupInsert insert_of(std::vector<Clip> clips, double at, std::string name = "Card") {
  ClipGroupInsert args;
  args.name = std::move(name);
  args.clips = std::move(clips);
  args.at = secs(at);
  return args;
}

// The only clip is on a Screen lane, so titles and shapes find their own lanes free and nothing
// has to move up.
Project base() { return project({clip(90, TrackKind::Screen, 0, 30)}); }

TEST(ClipGroupInsert, LayersArriveAsOneNewGroupAtTheTime) {
  // The earliest saved start lands on the given time and the distances are kept: 2 and 2.5
  // inserted at 10 become 10 and 10.5.
  std::vector<Clip> saved = {saved_layer(1, TrackKind::Titles, 2),
                             saved_layer(2, TrackKind::Shapes, 2.5)};
  // Only the second layer's copy of the group has these settings, yet both inserted layers must
  // have them. The new record therefore can't simply be taken from the first layer.
  saved[1].group->scale_contents = true;
  saved[1].group->layout = qm_core::model::clip::GroupLayout{};
  saved[1].group->layout->gap = 12;
  const Result r = run(base(), insert_of(saved, 10, "  Card \t"));
  ASSERT_TRUE(r) << refusal(r);
  const auto layers = added(*r);
  ASSERT_EQ(layers.size(), 2u);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ(layers[0].start, secs(10));
  EXPECT_EQ(layers[1].start, secs(10.5));
  EXPECT_NE(layers[0].id, cid(1));
  EXPECT_NE(layers[1].id, cid(2));
  EXPECT_NE(layers[0].id, layers[1].id);
  const ClipGroup& g = *layers[0].group;
  EXPECT_NE(g.id, gid(50));
  EXPECT_EQ(g.name, "Card");
  // The origin mark is "preset:" followed by the name after trimming, so spaces around the name
  // don't make a different preset.
  EXPECT_EQ(g.copy_of, "preset:Card");
  EXPECT_TRUE(g.parts.empty());
  EXPECT_TRUE(g.scale_contents);
  ASSERT_TRUE(g.layout);
  EXPECT_EQ(g.layout->gap, 12);
  EXPECT_EQ(layers[1].group, g);
}

TEST(ClipGroupInsert, NamesCopiesAndParents) {
  std::vector<Clip> saved = {saved_layer(1, TrackKind::Titles, 0),
                             saved_layer(2, TrackKind::Shapes, 0),
                             saved_layer(3, TrackKind::Shapes, 0, 1)};
  // A saved layer without a group still joins the new one.
  saved[0].group.reset();
  // A parent among the saved layers must be translated to that layer's new id. Clip 99 isn't among
  // them, so the link in the next line is dropped and doesn't point at a clip that didn't come
  // along.
  saved[1].parent = cid(1);
  saved[2].parent = cid(99);
  const Result first = run(base(), insert_of(saved, 0, ""));
  ASSERT_TRUE(first) << refusal(first);
  const auto a = added(*first);
  // An empty name is kept here, while clip_group_create turns a blank one into "Group".
  EXPECT_EQ(a[0].group->name, "");
  EXPECT_EQ(a[0].group->copy_of, "preset:");
  EXPECT_EQ(a[1].parent, a[0].id);
  EXPECT_FALSE(a[2].parent);
  // Inserting the same layers a second time must give a separate group with its own id, and only
  // the shared origin mark tells that the two are copies of one thing.
  const Result second = run(applied(base(), *first), insert_of(saved, 0, ""));
  ASSERT_TRUE(second) << refusal(second);
  const auto b = added(*second);
  EXPECT_NE(b[0].group->id, a[0].group->id);
  EXPECT_EQ(b[0].group->copy_of, a[0].group->copy_of);
}

TEST(ClipGroupInsert, MediaIsReusedByPathOrAddedWithFreshIds) {
  Project p = project({clip(90, TrackKind::Screen, 0, 30)}, {media(1, MediaKind::video, 20)});
  MediaRef same = media(7, MediaKind::video, 20);
  // The saved file has id 7 but the same path as the project's media 1, so it must be matched by
  // path and the first layer pointed at the existing entry.
  same.path = "m1";
  std::vector<Clip> saved = {with_media(clip(1, TrackKind::Broll, 0, 2, ClipKind::Broll), 7),
                             with_media(clip(2, TrackKind::Broll, 2, 2, ClipKind::Broll), 8),
                             with_media(clip(3, TrackKind::Broll, 4, 2, ClipKind::Broll), 9),
                             with_media(clip(4, TrackKind::Broll, 6, 2, ClipKind::Broll), 1)};
  ClipGroupInsert args = insert_of(saved, 0);
  // Layer 4 uses media 1, which isn't listed here but is in the project, so its id stays valid and
  // is kept.
  args.media = {same, media(8, MediaKind::video, 20), media(9, MediaKind::image, std::nullopt)};
  const Result r = run(p, args);
  ASSERT_TRUE(r) << refusal(r);
  // Two new files and four layers. The file that matched by path adds no entry.
  ASSERT_EQ(r->size(), 6u);
  // Media must come before the clips that use them, since the changes are applied in order and a
  // clip shouldn't refer to a file the project doesn't have yet.
  ASSERT_TRUE(std::holds_alternative<ch::MediaAdded>((*r)[0]));
  ASSERT_TRUE(std::holds_alternative<ch::MediaAdded>((*r)[1]));
  const auto brought = media_added(*r);
  EXPECT_EQ(brought[0].path, "m8");
  EXPECT_EQ(brought[1].path, "m9");
  EXPECT_NE(brought[0].id, mid(8));
  const auto layers = added(*r);
  EXPECT_EQ(layers[0].media_id, mid(1));
  EXPECT_EQ(layers[1].media_id, brought[0].id);
  EXPECT_EQ(layers[2].media_id, brought[1].id);
  EXPECT_EQ(layers[3].media_id, mid(1));

  // Media 5 is neither in the saved list nor in the project, so the insert has to be refused.
  saved.push_back(with_media(clip(5, TrackKind::Broll, 8, 2, ClipKind::Broll), 5));
  args.clips = saved;
  const std::string refused = refusal(run(p, args));
  // The refusal names the layer by its fresh id, which can't be known here, so the text around the
  // id is checked, and then that the saved id isn't in it.
  EXPECT_TRUE(refused.starts_with("layer ")) << refused;
  EXPECT_TRUE(refused.ends_with(" uses media that isn't in the saved group")) << refused;
  EXPECT_EQ(refused.find(cid(5).to_string()), std::string::npos) << "names the new id";
}

TEST(ClipGroupInsert, LayersStepUpTogetherPastBusyLanes) {
  // The inserted titles cover 10 to 12 s on lane 0 and 11 to 13 s on lane 1. Clip 80 blocks lane 0
  // and clip 81 blocks the step to lane 1, so both go up by two, to lanes 2 and 3. Clips 82 and 83
  // end at 5 s and are in nobody's way: here, only overlap in time makes a lane busy.
  const Project p = project({title(80, 9, 4), on_lane(title(81, 11, 1), 1), title(82, 0, 5),
                             clip(83, TrackKind::Shapes, 0, 5, ClipKind::Shape)});
  const Result r = run(
      p, insert_of({saved_layer(1, TrackKind::Titles, 0), saved_layer(2, TrackKind::Titles, 1, 1),
                    saved_layer(3, TrackKind::Shapes, 0)},
                   10));
  ASSERT_TRUE(r) << refusal(r);
  const auto layers = added(*r);
  EXPECT_EQ(layers[0].lane_index, 2);
  EXPECT_EQ(layers[1].lane_index, 3);
  // Shapes have nothing in the way and stay on lane 0, so a step on one track doesn't carry over
  // to another.
  EXPECT_EQ(layers[2].lane_index, 0);
}

TEST(ClipGroupInsert, SubGroupsAndGroupRecordsGetTheNewIds) {
  std::vector<Clip> saved = {saved_layer(1, TrackKind::Titles, 0, 0, {60}),
                             saved_layer(2, TrackKind::Shapes, 0, 0, {60}),
                             saved_layer(3, TrackKind::Shapes, 0, 1, {61})};
  saved[0].group->parts[0].inner = true;
  saved[1].group->parts[0].inner = true;
  // A motion record names what it moves by id, which can be the group itself, as in `whole`, or
  // one of its parts, as in `row`.
  GroupMotion whole, row;
  whole.group = gid(50);
  row.group = gid(61);
  // Every layer gets both records, even the two that aren't in part 61, so ids must be translated
  // from the whole set of saved layers and not just from each layer's own path.
  for (Clip& c : saved) c.group_motions = {whole, row};
  const Result r = run(base(), insert_of(saved, 0));
  ASSERT_TRUE(r) << refusal(r);
  const auto layers = added(*r);
  const GroupPart& a = layers[0].group->parts.at(0);
  EXPECT_NE(a.id, gid(60));
  EXPECT_EQ(a.name, "P60");
  EXPECT_TRUE(a.inner);
  // Layers that shared a saved part must share the new one too, or the sub-group would fall apart.
  // Part 61 must become a different id for the same reason.
  EXPECT_EQ(layers[1].group->parts.at(0), a);
  const GroupId other = layers[2].group->parts.at(0).id;
  EXPECT_NE(other, a.id);
  EXPECT_NE(other, gid(61));
  for (const Clip& c : layers) {
    ASSERT_EQ(c.group_motions.size(), 2u);
    EXPECT_EQ(c.group_motions[0].group, c.group->id);
    EXPECT_EQ(c.group_motions[1].group, other);
  }
}

TEST(ClipGroupInsert, SavedStackOrderIsKept) {
  const std::vector<Clip> saved = {saved_layer(1, TrackKind::Titles, 0),
                                   saved_layer(2, TrackKind::Titles, 0, 1)};
  // Lane 1 lies behind lane 0, the reverse of the order lanes have when nothing is set.
  const std::vector<LaneKey> back_to_front = {{TrackKind::Titles, 1}, {TrackKind::Titles, 0}};
  {
    SCOPED_TRACE("one entry never changes the stack");
    ClipGroupInsert args = insert_of(saved, 0);
    args.stack = {back_to_front[0]};
    const Result r = run(base(), args);
    ASSERT_TRUE(r) << refusal(r);
    EXPECT_EQ(r->size(), 2u);
  }
  {
    SCOPED_TRACE("two entries, moved up with their lanes");
    // Both title lanes are busy from 0 to 5 s and the layers arrive at 1, so they go up to lanes 2
    // and 3. The saved order has to be translated in the same way, or it would reorder the
    // project's own titles.
    const Project p =
        project({clip(90, TrackKind::Screen, 0, 30), title(80, 0, 5), on_lane(title(81, 0, 5), 1)});
    ClipGroupInsert args = insert_of(saved, 1);
    args.stack = back_to_front;
    const Result r = run(p, args);
    ASSERT_TRUE(r) << refusal(r);
    ASSERT_EQ(r->size(), 3u);
    // The stack change comes last, after the two clips that bring the new lanes into being.
    const auto* stack = std::get_if<ch::StackChanged>(&r->back());
    ASSERT_NE(stack, nullptr);
    // The project had no order of its own yet, and undo has to be able to return to exactly that.
    EXPECT_TRUE(stack->before.empty());
    // The lanes already there keep their usual order, and the new ones follow as 3 behind 2, the
    // saved 1 behind 0 moved up by two.
    const std::vector<LaneKey> want = {{TrackKind::Screen, 0},
                                       {TrackKind::Titles, 0},
                                       {TrackKind::Titles, 1},
                                       {TrackKind::Titles, 3},
                                       {TrackKind::Titles, 2}};
    EXPECT_EQ(stack->after, want);
  }
  {
    SCOPED_TRACE("an order the project already has changes nothing");
    ClipGroupInsert args = insert_of(saved, 0);
    // Lane 0 behind lane 1 is what the project would do anyway, so no stack change is written and
    // only the two clips remain.
    args.stack = {back_to_front[1], back_to_front[0]};
    const Result r = run(base(), args);
    ASSERT_TRUE(r) << refusal(r);
    EXPECT_EQ(r->size(), 2u);
  }
}

TEST(ClipGroupInsert, Refusals) {
  Project p = base();
  // The lane is empty, yet inserting onto it is refused: layers step past busy lanes, not past
  // locked ones.
  lock(p, TrackKind::Shapes, 0);
  struct Case {
    const char* name;
    ClipGroupInsert args;
    std::string refused;
  };
  // Breaks two rules at once, no clips and a negative time, to pin which one is reported.
  ClipGroupInsert both = insert_of({}, -1);
  const Case cases[] = {
      {"no clips", insert_of({}, 0), "clips must list at least one item"},
      {"no clips comes first", both, "clips must list at least one item"},
      {"negative at", insert_of({saved_layer(1, TrackKind::Titles, 0)}, -0.000001),
       "at must be ≥ 0"},
      {"locked lane",
       insert_of({saved_layer(1, TrackKind::Titles, 0), saved_layer(2, TrackKind::Shapes, 0)}, 0),
       locked_text("Shapes", 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
}

TEST(ClipGroupInsert, AnotherCanvasLaysTheLayersOutAgain) {
  std::vector<Clip> saved = {saved_layer(1, TrackKind::Titles, 0),
                             saved_layer(2, TrackKind::Shapes, 0)};
  ClipGroupInsert same = insert_of(saved, 0);
  // Naming the project's own canvas must act like no conversion at all, with nothing in the list
  // but the two clips.
  same.made_on = base().aspect;
  const Result plain = run(base(), same);
  ASSERT_TRUE(plain) << refusal(plain);
  EXPECT_EQ(plain->size(), 2u);

  ClipGroupInsert other = same;
  other.made_on = Aspect::tall();
  // The number and kinds of changes aren't pinned for another canvas; the test applies them and
  // only requires that both layers arrive in the project.
  const Result r = run(base(), other);
  ASSERT_TRUE(r) << refusal(r);
  const Project after = applied(base(), *r);
  int arrived = 0;
  for (const Clip& c : after.timeline.clips)
    if (c.group && c.group->copy_of == "preset:Card") ++arrived;
  EXPECT_EQ(arrived, 2);
}

// ---- apply, undo, redo ----

Project grouping_project() {
  // Titles 1 and 2 form part 10 of group 1 on two lanes, and title 5 is loose on lane 0 from 8 to
  // 10 s. Clips 3 and 4 overlap from 2 to 4 s, so grouping them gives the sound something to
  // settle. One project serves all rows, so a change here can shift what several of them cover.
  return project({in_group(title(1, 0, 4), 1, {10}), on_lane(in_group(title(2, 1, 4), 1, {10}), 1),
                  clip(3, TrackKind::Music, 0, 4, ClipKind::Music),
                  // Clip 4 leaves lane 1 for the unlisted clip 6 and finds lane 0 taken by 3.
                  clip(4, TrackKind::Music, 2, 4, ClipKind::Music, 1), title(5, 8, 2),
                  clip(6, TrackKind::Music, 20, 2, ClipKind::Music, 1)},
                 {media(1, MediaKind::video, 20)});
}

ClipGroupInsert card_with_media() {
  // The first layer has no group and the titles arrive in reverse stack order. Together with the
  // file below, one insert yields media, clips and a stack change, all of which undo has to take
  // back.
  ClipGroupInsert args =
      insert_of({with_media(clip(1, TrackKind::Broll, 2, 2, ClipKind::Broll), 8),
                 saved_layer(2, TrackKind::Titles, 2.5), saved_layer(3, TrackKind::Titles, 2.5, 1)},
                3);
  args.media = {media(8, MediaKind::video, 20)};
  args.stack = {{TrackKind::Titles, 1}, {TrackKind::Titles, 0}};
  return args;
}

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

const std::vector<Row>& rows() {
  // Kept as a static so the returned reference stays valid. A row holds functions that build the
  // project and the commands, not the finished values, so each use starts from fresh ones.
  static const std::vector<Row> list = {
      {"clip_group_create_new_group_with_sound", grouping_project,
       [] {
         // Clip 1 leaves group 1 while clip 2 stays behind, and clip 4 changes lane, so undo must
         // restore both group and lane.
         return std::vector{
             command(ClipGroupCreate{{cid(1), cid(3), cid(4), cid(5)}, "Intro", {}})};
       }},
      {"clip_group_create_sub_group", grouping_project,
       [] { return std::vector{command(ClipGroupCreate{{cid(1), cid(2)}, {}, gid(1)})}; }},
      {"clip_group_trim_start", grouping_project,
       [] { return std::vector{command(ClipGroupTrim{gid(1), TrimEdge::start, secs(2)})}; }},
      {"clip_group_trim_end_over_a_loose_title", grouping_project,
       [] { return std::vector{command(ClipGroupTrim{gid(10), TrimEdge::end, secs(9)})}; }},
      {"clip_group_insert_with_media_and_stack", grouping_project,
       [] { return std::vector{command(card_with_media())}; }},
      {"clip_group_insert_from_another_canvas", grouping_project,
       [] {
         // The same card, with only the canvas changed, so this row adds the new layout to
         // everything the one above covers.
         ClipGroupInsert args = card_with_media();
         args.made_on = Aspect::square();
         return std::vector{command(std::move(args))};
       }},
  };
  return list;
}

QM_ROUND_TRIP_ROWS(ClipGroups, rows);

}  // namespace commands_group_test
