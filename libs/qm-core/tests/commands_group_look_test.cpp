// A group's window and drawn masks, multicam angles and cuts, the bloom and material of layers,
// and taking clips out of groups. Bodies answer change lists; the document writes them.
#include <gtest/gtest.h>

#include <cstdint>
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
#include "qm/core/commands/command_call.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_group_look_test {

using namespace qm_test::clips;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_group::ClipGroupLeave;
using qm_core::commands::clip::clip_group::ClipUngroup;
using qm_core::commands::clip::clip_group_motion::ClipGroupInOut;
using qm_core::commands::clip::clip_group_motion::ClipGroupMulticam;
using qm_core::commands::clip::clip_group_motion::ClipGroupSetMask;
using qm_core::commands::clip::clip_group_motion::ClipGroupSetMasks;
using qm_core::commands::clip::clip_group_motion::ClipSetBloom;
using qm_core::commands::clip::clip_group_motion::ClipSetMaterial;
using qm_core::commands::clip::clip_group_motion::GroupWindow;
using qm_core::commands::clip::clip_group_motion::MulticamSettings;
using qm_core::commands::clip::clip_group_motion::MulticamSwitch;
using qm_core::model::animation::Easing;
using qm_core::model::clip::Bloom;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::GroupDrawnMasks;
using qm_core::model::clip::GroupInOut;
using qm_core::model::clip::GroupMask;
using qm_core::model::clip::GroupMaskShape;
using qm_core::model::clip::GroupMotion;
using qm_core::model::clip::GroupMulticam;
using qm_core::model::clip::GroupPart;
using qm_core::model::clip::Material;
using qm_core::model::clip::MulticamCut;
using qm_core::model::clip::PresetRef;
using qm_core::model::mask::LayerMask;
using qm_core::model::mask::MaskPoint;
namespace error = qm_core::edit::error;
namespace ez = qm_core::model::animation::easing;

// A NaN compares false with every number, so a check such as `x < 0 || x > 1` would let it
// through. The refusal tests use these two to show that such values are caught.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// An empty `parts` puts the clip directly in the group; `{51}` puts it in sub-group 51 of that
// group. Name and id are the same for every member, as the clips of a group each carry their own
// copy of the record.
Clip in_group(Clip c, int group, std::vector<int> parts = {}) {
  ClipGroup g;
  g.id = gid(group);
  g.name = "Card";
  for (int p : parts) {
    GroupPart part;
    part.id = gid(p);
    part.name = "Part";
    g.parts.push_back(part);
  }
  c.group = std::move(g);
  return c;
}

Clip on_lane(Clip c, std::uint16_t lane) {
  c.lane_index = lane;
  return c;
}

// Two members of group 50 (the second also in sub-group 51) and a loose clip.
Project card() {
  // `title` takes the clip number, its start and its length in seconds, so clip 1 runs 1–5 s and
  // clip 2 runs 2–6 s. Clip 2 is on lane 1 and the loose clip on lane 2, so a lock can pick out
  // either.
  return project({in_group(title(1, 1, 4), 50), on_lane(in_group(title(2, 2, 4), 50, {51}), 1),
                  on_lane(title(3, 0, 9), 2)});
}

// Follows the order of the change list, which several tests compare exactly.
std::vector<ClipId> changed_ids(const ChangeList& list) {
  std::vector<ClipId> ids;
  for (const Change& c : list) ids.push_back(changed(c).after.id);
  return ids;
}

// ---- clip_group_set_mask ----

GroupWindow window(float width = 0.5f, float height = 0.5f) {
  // A window that passes the checks. Width and height are parameters because the tests push those
  // two to their limits; other fields are set through a lambda.
  GroupWindow w;
  w.x = 0.25f;
  w.y = 0.25f;
  w.width = width;
  w.height = height;
  return w;
}

// With no window the command takes the group's window off instead of setting one.
ClipGroupSetMask set_mask(int group, std::optional<GroupWindow> w) {
  return ClipGroupSetMask{gid(group), std::move(w)};
}

// Lane 1, where clip 2 sits, is locked for every row. The rows about values still get their own
// message, so the window is checked before the locks.
TEST(ClipGroupSetMask, Refusals) {
  Project p = card();
  lock(p, TrackKind::Titles, 1);
  const auto with = [](auto change) {
    GroupWindow w = window();
    change(w);
    return w;
  };
  struct Case {
    const char* name;
    ClipGroupSetMask args;
    std::string refused;
  };
  // Several rows break two rules at once to pin the order: the group first, then finite numbers,
  // then the size. The limits are tight: 20.01 is refused here while 20 is accepted in the next
  // test.
  const Case cases[] = {
      {"an unknown group, before the window is looked at",
       set_mask(9, with([](GroupWindow& w) { w.x = kNaN; })), "no group with that id"},
      {"NaN x, even with a wrong size too",
       set_mask(50, with([](GroupWindow& w) { w.x = kNaN, w.width = 0; })),
       "the window's values must be numbers"},
      {"infinite rotation", set_mask(50, with([](GroupWindow& w) { w.rotation = kInf; })),
       "the window's values must be numbers"},
      {"width 0", set_mask(50, window(0, 0.5f)), "the window needs a width and a height"},
      {"width 20.01", set_mask(50, window(20.01f, 0.5f)), "the window needs a width and a height"},
      {"negative height", set_mask(50, window(0.5f, -1)), "the window needs a width and a height"},
      {"radius 2001", set_mask(50, with([](GroupWindow& w) { w.radius = 2001; })),
       "radius is 0–2000 px and feather 0–1000 px"},
      {"feather -1", set_mask(50, with([](GroupWindow& w) { w.feather = -1; })),
       "radius is 0–2000 px and feather 0–1000 px"},
      {"a member on a locked lane", set_mask(50, window()),
       "lane Titles #1 is locked: unlock it with lane_set_locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
}

// Clip 1 starts without a window and clip 2 with an old one for the group, so one call covers both
// adding and replacing.
TEST(ClipGroupSetMask, WritesOneEntryPerGroupOnEveryMember) {
  Project p = card();
  GroupMask other;
  other.group = gid(51);
  other.width = other.height = 1;
  GroupMask old;
  old.group = gid(50);
  old.width = 0.1f;
  // The old entry stands before the sub-group's. After the edit the new one comes last, which
  // shows that it is removed and appended rather than overwritten in place.
  for (Clip& c : p.timeline.clips)
    if (c.id == cid(2)) c.group_masks = {old, other};

  // Width 20, radius 2000 and feather 1000 are the upper limits. A rotation of -720 is two full
  // turns and is stored as given: it has to be finite but is not wrapped.
  GroupWindow w = window(20, 0.5f);
  w.shape = GroupMaskShape::ellipse;
  w.radius = 2000;
  w.feather = 1000;
  w.rotation = -720;
  w.invert = true;
  const Result r = run(p, set_mask(50, w));
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(changed_ids(*r), (std::vector{cid(1), cid(2)}));

  // The last two values are `invert`, set above, and `follow`, which the window leaves at its
  // default of true.
  const GroupMask want{
      gid(50), GroupMaskShape::ellipse, 0.25f, 0.25f, 20, 0.5f, 2000, 1000, -720, true, true};
  EXPECT_EQ(changed(r->at(0)).after.group_masks, std::vector{want});
  // The old window of the group goes, the sub-group's stays, the new one is last.
  EXPECT_EQ(changed(r->at(1)).after.group_masks, (std::vector{other, want}));

  // Run on `p` again, so clip 1 has this one window and `at(0)` is the entry just written.
  w.follow = false;
  const Result still = run(p, set_mask(50, w));
  ASSERT_TRUE(still) << refusal(still);
  EXPECT_FALSE(changed(still->at(0)).after.group_masks.at(0).follow);
}

TEST(ClipGroupSetMask, NullTakesOnlyThatGroupsWindowOff) {
  const Project bare = card();
  // Members without a window for the group need no change, so taking it off answers an empty list
  // and not a refusal.
  const Result none = run(bare, set_mask(50, std::nullopt));
  ASSERT_TRUE(none) << refusal(none);
  EXPECT_TRUE(none->empty());

  // A sub-group's id reaches its own members only.
  const Result sub = run(bare, set_mask(51, window()));
  ASSERT_TRUE(sub) << refusal(sub);
  ASSERT_EQ(changed_ids(*sub), std::vector{cid(2)});
  // Builds the state in two steps, each applied before the next is worked out: window 50 on clips
  // 1 and 2, then window 51 on clip 2.
  const Project outer = applied(bare, *run(bare, set_mask(50, window())));
  const Project masked = applied(outer, *run(outer, set_mask(51, window())));
  const Result off = run(masked, set_mask(50, std::nullopt));
  ASSERT_TRUE(off) << refusal(off);
  ASSERT_EQ(off->size(), 2u);
  // Clip 1 had the one window and ends with none. Clip 2 keeps the entry of 51, although 51 lies
  // inside the group whose window went.
  EXPECT_TRUE(changed(off->at(0)).after.group_masks.empty());
  ASSERT_EQ(changed(off->at(1)).after.group_masks.size(), 1u);
  EXPECT_EQ(changed(off->at(1)).after.group_masks[0].group, gid(51));
}

// ---- clip_group_set_masks ----

LayerMask drawn(std::string name, float opacity = 1) {
  LayerMask m;
  // The id is copied before `name` is moved from on the next line. In the other order the id would
  // be taken from a moved-from string.
  m.id = name;
  m.name = std::move(name);
  // A triangle gives the mask a real outline, so `opacity` is what a test changes to make it fail:
  // 1 passes and 2 does not.
  m.points = {MaskPoint{0, 0}, MaskPoint{1, 0}, MaskPoint{0.5f, 1}};
  m.opacity = opacity;
  return m;
}

TEST(ClipGroupSetMasks, RefusalsAndLimits) {
  const Project p = card();
  // All 33 masks are invalid as well as too many. The message about the number shows that the
  // count is checked first.
  std::vector<LayerMask> bad(33, drawn("bad", 2));
  std::vector<LayerMask> full(32, drawn("ok"));
  struct Case {
    const char* name;
    ClipGroupSetMasks args;
    std::string refused;
  };
  // In the third row mask a passes, while b and c are both out of range. The message names b, so
  // the check stops at the first mask that fails. The last row has exactly 32, the highest number
  // allowed.
  const Case cases[] = {
      {"an unknown group", {gid(9), bad}, "no group with that id"},
      {"33 masks, refused before any is checked", {gid(50), bad}, "at most 32 masks on a group"},
      {"the first failing mask's own error",
       {gid(50), {drawn("a"), drawn("b", 2), drawn("c", 3)}},
       "mask b: opacity 0–1"},
      {"32 masks", {gid(50), full}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
}

TEST(ClipGroupSetMasks, ReplacesTheGroupsEntryAndEmptyRemovesIt) {
  Project p = card();
  // Clip 2 carries the old entry of 50 and this one of 51, in that order. The edits of 50 below
  // must hand it back unchanged.
  const GroupDrawnMasks sub{gid(51), {drawn("sub")}};
  for (Clip& c : p.timeline.clips)
    if (c.id == cid(2)) c.group_drawn_masks = {GroupDrawnMasks{gid(50), {drawn("old")}}, sub};

  const Result set = run(p, ClipGroupSetMasks{gid(50), {drawn("top"), drawn("under")}});
  ASSERT_TRUE(set) << refusal(set);
  ASSERT_EQ(changed_ids(*set), (std::vector{cid(1), cid(2)}));
  const GroupDrawnMasks want{gid(50), {drawn("top"), drawn("under")}};
  // The entry of 50 moves from first to last place, as with windows, and the order of the masks
  // inside it is kept as given.
  EXPECT_EQ(changed(set->at(1)).after.group_drawn_masks, (std::vector{sub, want}));

  // An empty list of masks means no entry for the group, not an entry with nothing in it.
  const Result cleared = run(p, ClipGroupSetMasks{gid(50), {}});
  ASSERT_TRUE(cleared) << refusal(cleared);
  ASSERT_EQ(changed_ids(*cleared), std::vector{cid(2)});  // clip 1 had none
  EXPECT_EQ(changed(cleared->at(0)).after.group_drawn_masks, std::vector{sub});
}

// ---- clip_group_multicam, multicam_switch ----

// Group 60: camera A on lane 0, camera B on lane 1, a picture and a title; clip 5 also shows A.
Project cameras_of(int second_media) {
  // `second_media` picks the recording that clip 2 shows: 2 gives the group two recordings, while
  // 1 makes both lanes show the same one. The title at 1.5 s is the earliest member, so group time
  // 0 is at 1.5 s.
  Project p = project(
      {in_group(with_media(clip(1, TrackKind::Screen, 2, 6), 1), 60),
       in_group(
           with_media(clip(2, TrackKind::Screen, 3, 6, ClipKind::ScreenVideo, 1), second_media),
           60),
       in_group(with_media(clip(3, TrackKind::Screen, 2, 6, ClipKind::ScreenVideo, 2), 3), 60),
       in_group(title(4, 1.5, 2), 60),
       in_group(with_media(clip(5, TrackKind::Screen, 9, 1), 1), 60)},
      {media(1, MediaKind::video, 20), media(2, MediaKind::video, 20),
       media(3, MediaKind::image, std::nullopt)});
  return p;
}

// Gives the setup with two recordings as a function without parameters, the form the round-trip
// rows use.
Project cameras() { return cameras_of(2); }

// Leaving `angles` out asks the command to take them from the group's own recordings. `audio` is
// the number of an angle, counted from 0 like those in the cuts.
ClipGroupMulticam multicam(std::optional<std::vector<MediaId>> angles,
                           std::vector<MulticamCut> cuts = {},
                           std::optional<std::uint32_t> audio = std::nullopt) {
  return ClipGroupMulticam{gid(60), MulticamSettings{std::move(angles), std::move(cuts), audio}};
}

// `s` is in seconds from the start of the group, not of the timeline.
MulticamCut cut(double s, std::uint32_t angle) { return MulticamCut{secs(s), angle}; }

TEST(ClipGroupMulticam, Refusals) {
  const Project p = cameras();
  const std::vector<MediaId> two{mid(1), mid(2)};
  struct Case {
    const char* name;
    ClipGroupMulticam args;
    std::string refused;
  };
  // Two recordings have the numbers 0 and 1, so 2 is the first one refused, both in a cut and for
  // the audio. One recording given by hand is refused just as a group with one recording is.
  const Case cases[] = {
      {"an unknown group", {gid(9), MulticamSettings{}}, "no group with that id"},
      {"one angle given", multicam(std::vector{mid(1)}),
       "multicam needs two or more recordings in the group"},
      {"a cut past the angles", multicam(two, {cut(1, 1), cut(2, 2)}),
       "there's no angle with that number"},
      {"audio equal to the number of angles", multicam(two, {}, 2),
       "there's no angle with that number"},
      {"negative and repeated cut times are fine", multicam(two, {cut(-1, 1), cut(-1, 1)}, 1), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
  // Two clips of one recording give one angle; the picture and the title are never angles.
  EXPECT_EQ(refusal(run(cameras_of(1), multicam(std::nullopt))),
            "multicam needs two or more recordings in the group");
}

// The given cuts sort to 1 s to angle 0, 2 s to angle 1 and 3 s to angle 1. Angle 0 shows from the
// start, so the first changes nothing; the third repeats the second. What remains is the cut at 2
// s.
TEST(ClipGroupMulticam, DefaultAnglesFollowTheStackingOrderAndCutsAreNormalised) {
  Project p = cameras();
  // An empty stack leaves lane 0 first, so camera A is angle 0. Naming lane 1 first makes camera B
  // angle 0 with the clips left as they are.
  const std::vector<std::pair<const char*, std::vector<qm_core::model::timeline::LaneKey>>> orders =
      {{"lane 0 first", {}}, {"lane 1 first", {{TrackKind::Screen, 1}, {TrackKind::Screen, 0}}}};
  for (const auto& [name, stack] : orders) {
    SCOPED_TRACE(name);
    p.timeline.stack = stack;
    const Result r = run(p, multicam(std::nullopt, {cut(2, 1), cut(1, 0), cut(3, 1)}));
    ASSERT_TRUE(r) << refusal(r);
    ASSERT_EQ(r->size(), 5u);  // every member carries it
    const std::vector<MediaId> angles =
        stack.empty() ? std::vector{mid(1), mid(2)} : std::vector{mid(2), mid(1)};
    const GroupMulticam want{gid(60), angles, {cut(2, 1)}, std::nullopt};
    for (const Change& c : *r) EXPECT_EQ(changed(c).after.group_multicams, std::vector{want});
  }
}

// Audio angle 1 is read back from clip 4, a title, since settings belong to the group and each
// member stores them. After turning off, the project equals the first one, so no empty entry may
// be left behind.
TEST(ClipGroupMulticam, NullTurnsItOff) {
  const Project p = cameras();
  const Project on = applied(p, *run(p, multicam(std::nullopt, {}, 1)));
  EXPECT_EQ(find(on, cid(4)).group_multicams.at(0).audio, 1u);
  const Result off = run(on, ClipGroupMulticam{gid(60), std::nullopt});
  ASSERT_TRUE(off) << refusal(off);
  EXPECT_EQ(off->size(), 5u);
  EXPECT_EQ(applied(on, *off), p);
}

TEST(MulticamSwitch, RefusalsAndCuts) {
  const Project plain = cameras();
  // The plain group has two cameras but no settings. Switching does not set up multicam by itself.
  EXPECT_EQ(refusal(run(plain, MulticamSwitch{gid(60), secs(3), 1})), "that group isn't multicam");
  EXPECT_EQ(refusal(run(plain, MulticamSwitch{gid(9), secs(3), 1})), "no group with that id");

  // The group starts at 1.5 s (the title), its cuts: angle 1 at 2 s, back to 0 at 4 s.
  const Project p = applied(
      plain, *run(plain, multicam(std::vector{mid(1), mid(2), mid(3)}, {cut(2, 1), cut(4, 0)})));
  // The angles are listed by hand, the picture included, so 0, 1 and 2 exist and 3 is the first
  // number out of range. Angle 2 appears in neither cut, which makes it easy to spot in the
  // results below.
  EXPECT_EQ(refusal(run(p, MulticamSwitch{gid(60), secs(3), 3})),
            "there's no angle with that number");

  // Turns group time into timeline time by adding the group's start. For example `at(3'000'000)`
  // is 4.5 s on the timeline and 3 s in the group.
  const auto at = [](std::int64_t us) { return Time::from_us(1'500'000 + us); };
  struct Case {
    const char* name;
    Time time;
    std::uint32_t angle;
    // The full list of cuts expected afterwards, so the rows also check that the cuts away from
    // the switch are kept.
    std::vector<MulticamCut> cuts;  // empty: nothing changes
  };
  // The limit for replacing a neighbour is 16 666 µs on either side: 2.016666 − 2 and 4 − 3.983334
  // are both just that. One microsecond more and both cuts stay. At 3 s angle 1 is already
  // showing, so that row expects no change. The two extremes cover taking the 1.5 s start away
  // from the largest and smallest times: the low end stops at 0 instead of wrapping round.
  const Case cases[] = {
      {"before the group's start: at group time 0", secs(0), 2, {cut(0, 2), cut(2, 1), cut(4, 0)}},
      {"INT64 minimum saturates to group time 0",
       Time::from_us(INT64_MIN),
       2,
       {cut(0, 2), cut(2, 1), cut(4, 0)}},
      {"16 666 µs after a cut replaces it", at(2'016'666), 2, {cut(2.016666, 2), cut(4, 0)}},
      {"16 667 µs after keeps it", at(2'016'667), 2, {cut(2, 1), cut(2.016667, 2), cut(4, 0)}},
      {"16 666 µs before a cut replaces it", at(3'983'334), 2, {cut(2, 1), cut(3.983334, 2)}},
      {"to the angle showing changes nothing", at(3'000'000), 1, {}},
      {"INT64 maximum lands far after the last cut",
       Time::from_us(INT64_MAX),
       2,
       {cut(2, 1), cut(4, 0), MulticamCut{Time::from_us(INT64_MAX - 1'500'000), 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(p, MulticamSwitch{gid(60), c.time, c.angle});
    ASSERT_TRUE(r) << refusal(r);
    // Leaves the loop step before `front()` is called, which must not happen on an empty list.
    if (c.cuts.empty()) {
      EXPECT_TRUE(r->empty());
      continue;
    }
    ASSERT_EQ(r->size(), 5u);
    // Five changes came back, one for each member; the first is read as a sample of the settings.
    const GroupMulticam& after = changed(r->front()).after.group_multicams.at(0);
    EXPECT_EQ(after.cuts, c.cuts);
    EXPECT_EQ(after.angles, (std::vector{mid(1), mid(2), mid(3)}));
  }
}

// ---- clip_set_bloom, clip_set_material ----

TEST(ClipSetBloomAndMaterial, RangesAreCheckedInOrderBeforeTheList) {
  // Clip 3 sits on the locked lane. The rows that name clip 1 are not touched by the lock, so
  // their refusals come from the values.
  Project p = card();
  lock(p, TrackKind::Titles, 2);
  // The result is stored, not the arguments, because the rows mix two command types. The commands
  // run while the table is built, before the loop starts.
  struct Case {
    const char* name;
    Result result;
    std::optional<error::OutOfRange> range;  // none: the message below
    std::string refused;
  };
  const std::vector<ClipId> one{cid(1)};
  // A bloom holds threshold, intensity and radius, and the first of them out of range is reported:
  // `Bloom{2, 1, 0}` names the threshold although radius 0 is wrong too. The gloss row has an
  // empty list of clips as well, so the values are checked before the list.
  const Case cases[] = {
      {"radius 0.5", run(p, ClipSetBloom{one, Bloom{0.5f, 1, 0.5f}}),
       error::OutOfRange{"radius", "1", "400", "0.5"}, ""},
      {"threshold 2 and radius 0 report the threshold", run(p, ClipSetBloom{one, Bloom{2, 1, 0}}),
       error::OutOfRange{"threshold", "0", "1", "2"}, ""},
      {"NaN intensity", run(p, ClipSetBloom{one, Bloom{0, kNaN, 40}}),
       error::OutOfRange{"intensity", "0", "4", "NaN"}, ""},
      {"both material values out: shine", run(p, ClipSetMaterial{one, Material{2, 3, false}}),
       error::OutOfRange{"shine", "0", "1", "2"}, ""},
      {"a bad gloss before the empty list", run(p, ClipSetMaterial{{}, Material{0, -0.5f, false}}),
       error::OutOfRange{"gloss", "0", "1", "-0.5"}, ""},
      {"an empty list", run(p, ClipSetBloom{{}, std::nullopt}), std::nullopt,
       "clip_ids must list at least one item"},
      {"a locked lane", run(p, ClipSetMaterial{{cid(1), cid(3)}, Material{}}), std::nullopt,
       "lane Titles #2 is locked: unlock it with lane_set_locked"},
      {"a missing clip", run(p, ClipSetBloom{{cid(1), cid(8)}, Bloom{}}), std::nullopt,
       "clip " + cid(8).to_string() + " not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result);
    if (c.range) {
      // `get_if` gives null for another kind of error, so the next line can fail with the message
      // that did arrive rather than throw.
      const auto* e = std::get_if<error::OutOfRange>(&c.result.error());
      ASSERT_NE(e, nullptr) << c.result.error().message();
      EXPECT_EQ(*e, *c.range);
    } else {
      EXPECT_EQ(c.result.error().message(), c.refused);
    }
  }
  // The rows above compare the parts of the range error; this one checks the sentence made from
  // them.
  EXPECT_EQ(refusal(run(p, ClipSetBloom{one, Bloom{0.5f, 1, 0.5f}})),
            "radius must be 1–400 (got 0.5)");
}

TEST(ClipSetBloomAndMaterial, SetsAndTakesOff) {
  const Project p = card();
  // Threshold 1, intensity 4 and radius 400 are the upper limits, all accepted together. The next
  // test of the list is its order, which is the order the clips were named in.
  const Result top = run(p, ClipSetBloom{{cid(1), cid(2)}, Bloom{1, 4, 400}});
  ASSERT_TRUE(top) << refusal(top);
  ASSERT_EQ(changed_ids(*top), (std::vector{cid(1), cid(2)}));
  EXPECT_EQ(changed(top->at(1)).after.bloom, (Bloom{1, 4, 400}));

  // Clip 1 has no bloom, so there is nothing to take off and no change is listed.
  const Result none = run(p, ClipSetBloom{{cid(1)}, std::nullopt});
  ASSERT_TRUE(none) << refusal(none);
  EXPECT_TRUE(none->empty());

  // Clip 3 is loose, so a material does not need a group. Taking it off must give back a project
  // equal to `p`.
  const Project shiny = applied(p, *run(p, ClipSetMaterial{{cid(3)}, Material{1, 0, true}}));
  EXPECT_EQ(find(shiny, cid(3)).material, (Material{1, 0, true}));
  const Result matte = run(shiny, ClipSetMaterial{{cid(3)}, std::nullopt});
  ASSERT_TRUE(matte) << refusal(matte);
  EXPECT_EQ(applied(shiny, *matte), p);
}

// ---- clip_ungroup, clip_group_leave ----

// Group 50 with sub-group 51; every member carries records of both.
Project nested() {
  // Clips 1 and 2 are in sub-group 51, clip 3 is in group 50 directly and clip 4 is loose. Each
  // has a lane of its own, as all four cover the same two seconds.
  Project p =
      project({in_group(title(1, 0, 2), 50, {51}), on_lane(in_group(title(2, 0, 2), 50, {51}), 1),
               on_lane(in_group(title(3, 0, 2), 50), 2), on_lane(title(4, 0, 2), 3)});
  for (Clip& c : p.timeline.clips) {
    if (!c.group) continue;
    // Clip 3 gets records of 51 too, though it is not in that sub-group. This shows which edits
    // clean up by membership and which clear every level of the group.
    for (int g : {50, 51}) {
      GroupMotion m;
      m.group = gid(g);
      m.x = 0.1f;
      c.group_motions.push_back(m);
      GroupMask w;
      w.group = gid(g);
      c.group_masks.push_back(w);
      c.group_drawn_masks.push_back(GroupDrawnMasks{gid(g), {drawn("m")}});
      // Two angles are what the multicam command asks for; the entry is written straight into the
      // clip here, without going through that command.
      c.group_multicams.push_back(GroupMulticam{gid(g), {mid(1), mid(2)}, {}, std::nullopt});
    }
  }
  return p;
}

// Works for the four record types alike, since each names its level in a field called `group`.
// Order and repeats are kept, so a doubled entry would show in a comparison.
template <class Entry>
std::vector<GroupId> groups_of(const std::vector<Entry>& entries) {
  std::vector<GroupId> ids;
  for (const Entry& e : entries) ids.push_back(e.group);
  return ids;
}

// Compares the four lists exactly, so it fails on a record left behind as well as on one lost. An
// empty `groups` means that no records may remain.
void expect_records_of(const Clip& c, const std::vector<GroupId>& groups) {
  EXPECT_EQ(groups_of(c.group_motions), groups);
  EXPECT_EQ(groups_of(c.group_masks), groups);
  EXPECT_EQ(groups_of(c.group_drawn_masks), groups);
  EXPECT_EQ(groups_of(c.group_multicams), groups);
}

TEST(ClipUngroup, SubGroupOrWholeGroup) {
  const Project p = nested();
  // Group 9 has no members, and this command answers with the message for an empty list, not the
  // "no group with that id" of the other commands.
  EXPECT_EQ(refusal(run(p, ClipUngroup{gid(9)})), "group must list at least one item");

  const Result sub = run(p, ClipUngroup{gid(51)});
  ASSERT_TRUE(sub) << refusal(sub);
  // Clip 3 carries records of 51 but is not a member, so it is not listed and keeps them.
  ASSERT_EQ(changed_ids(*sub), (std::vector{cid(1), cid(2)}));
  for (const Change& c : *sub) {
    const Clip& after = changed(c).after;
    ASSERT_TRUE(after.group);
    // Taking the sub-group apart leaves its clips as direct members of 50, with the records of 50
    // still on them.
    EXPECT_EQ(after.group->id, gid(50));
    EXPECT_TRUE(after.group->parts.empty());
    expect_records_of(after, {gid(50)});
  }

  // Starts from the nested project again. The records of both levels go with the outer group, also
  // on clip 3, which was not in 51.
  const Result whole = run(p, ClipUngroup{gid(50)});
  ASSERT_TRUE(whole) << refusal(whole);
  ASSERT_EQ(changed_ids(*whole), (std::vector{cid(1), cid(2), cid(3)}));
  for (const Change& c : *whole) {
    EXPECT_FALSE(changed(c).after.group);
    expect_records_of(changed(c).after, {});
  }
}

// Sets the id alone, so two references made here differ by nothing else.
PresetRef ref(std::string id) {
  PresetRef r;
  r.id = std::move(id);
  return r;
}

TEST(ClipGroupLeave, HandsTheCatalogueReferenceToAStayingMember) {
  Project p = nested();
  for (Clip& c : p.timeline.clips) {
    // Both leaving clips carry a reference, and clip 3 is the one member that stays. It therefore
    // receives two hand-overs and the order between them matters.
    if (c.id == cid(1)) c.preset_ref = ref("lower-third");
    if (c.id == cid(2)) c.preset_ref = ref("title-card");
  }
  lock(p, TrackKind::Titles, 2);  // the stayer's lane: a hand-over does not look at locks

  EXPECT_EQ(refusal(run(p, ClipGroupLeave{{}})), "clip_ids must list at least one item");
  // The same lock does stop clip 3 when it is itself one of the clips that leave.
  EXPECT_EQ(refusal(run(p, ClipGroupLeave{{cid(1), cid(3)}})),
            "lane Titles #2 is locked: unlock it with lane_set_locked");

  // Clip 2 is named before clip 1, the reverse of the timeline, to tell list order from timeline
  // order in the result.
  const Result r = run(p, ClipGroupLeave{{cid(2), cid(1)}});
  ASSERT_TRUE(r) << refusal(r);
  // The leaving clips in list order, then a hand-over per reference in timeline order.
  ASSERT_EQ(changed_ids(*r), (std::vector{cid(2), cid(1), cid(3), cid(3)}));
  for (int i : {0, 1}) {
    const Clip& gone = changed(r->at(i)).after;
    EXPECT_FALSE(gone.group);
    EXPECT_FALSE(gone.preset_ref);
    expect_records_of(gone, {});
  }
  // Clip 1 comes first on the timeline, so its reference is handed over first, although clip 2
  // comes first in the list.
  EXPECT_EQ(changed(r->at(2)).after.preset_ref, ref("lower-third"));
  EXPECT_EQ(changed(r->at(3)).after.preset_ref, ref("title-card"));
  // The two changes of clip 3 are applied one after the other, so the later one decides and
  // "title-card" is what remains.
  EXPECT_EQ(find(applied(p, *r), cid(3)).preset_ref, ref("title-card"));
}

// With no member left to take it, the reference goes with the group instead of staying on clip 3.
// The loose clip 4 may be in the list and is passed over without a refusal.
TEST(ClipGroupLeave, NoHandOverWhenTheWholeGroupLeaves) {
  Project p = nested();
  for (Clip& c : p.timeline.clips)
    if (c.id == cid(3)) c.preset_ref = ref("card");
  const Result r = run(p, ClipGroupLeave{{cid(1), cid(2), cid(3), cid(4)}});
  ASSERT_TRUE(r) << refusal(r);
  EXPECT_EQ(changed_ids(*r), (std::vector{cid(1), cid(2), cid(3)}));  // clip 4 was loose
  for (const Change& c : *r) EXPECT_FALSE(changed(c).after.preset_ref);
}

// ---- clip_group_in_out ----

// Group 50: members from 2 s and 3 s, both ending at 6 s; the group's motion as given.
Project staged(std::optional<GroupMotion> motion = std::nullopt) {
  // The loose clip runs from 0 to 9 s, longer than the group on both sides. If it counted, the 4 s
  // span on which the key times below rest would be wrong.
  Project p = project({in_group(title(1, 2, 4), 50), on_lane(in_group(title(2, 3, 3), 50), 1),
                       on_lane(title(3, 0, 9), 2)});
  // Both members get the same motion, since each carries its own copy of the group's record.
  if (motion)
    for (Clip& c : p.timeline.clips)
      if (c.group) c.group_motions = {*motion};
  return p;
}

// The round-trip rows take a function without parameters. A default argument does not change the
// type of `staged`, so it needs this wrapper.
Project staged_plain() { return staged(); }

// No `name` takes off the animation of that kind, and no `length` leaves the choice of length to
// the command. `group` differs from 50 just for the unknown-group row.
ClipGroupInOut in_out(std::string kind, std::optional<std::string> name,
                      std::optional<Time> length = std::nullopt, int group = 50) {
  return ClipGroupInOut{gid(group), std::move(kind), std::move(name), length};
}

// What a test expects of one key. `us` counts microseconds from the start of the group, so 500'000
// is half a second into it.
struct WantKey {
  AnimProp property;
  std::int64_t us;
  float value;
  Easing easing;
};

void expect_keys(const std::vector<Keyframe>& got, const std::vector<WantKey>& want) {
  // A failed size check leaves this helper at once, so the loop cannot read past the end of `got`.
  // The test that called it goes on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].property, want[i].property);
    EXPECT_EQ(got[i].time.us, want[i].us);
    // Allows for rounding in the last places, as values such as 2.1 are the result of a
    // multiplication in `float`.
    EXPECT_FLOAT_EQ(got[i].value, want[i].value);
    EXPECT_TRUE(got[i].easing == want[i].easing);
  }
}

// The group's motion after the edit, as its first member carries it.
GroupMotion motion_after(const Project& p, const ClipGroupInOut& args) {
  const Result r = run(p, args);
  // gtest's ASSERT macros need a function that returns nothing. This one reports the refusal with
  // EXPECT and then leaves by hand, so that a refused result is not read.
  EXPECT_TRUE(r) << refusal(r);
  if (!r) return {};
  const Project after = applied(p, *r);
  const Clip& first = find(after, cid(1));
  // Both members must hold the same motions, which makes it enough for the callers to look at clip
  // 1.
  EXPECT_EQ(first.group_motions, find(after, cid(2)).group_motions);
  // When the edit took the motion away altogether, callers get an empty one and can still compare
  // its lists.
  return first.group_motions.empty() ? GroupMotion{} : first.group_motions.front();
}

TEST(ClipGroupInOut, Refusals) {
  const Project p = staged();
  struct Case {
    const char* name;
    ClipGroupInOut args;
    std::string refused;
  };
  // Kinds and names are matched by exact spelling: "Slide up" exists, "Slide Up" does not. The
  // kind is checked even when there is no name and the call would just take something off. "Fade"
  // is known as an entrance and an exit, but not as an emphasis.
  const Case cases[] = {
      {"an unknown group is looked at first", in_out("Entrance", "Pop", std::nullopt, 9),
       "no group with that id"},
      {"a kind in capitals", in_out("Entrance", "Pop"), "kind is entrance, exit or emphasis"},
      {"a kind in capitals, even without a name", in_out("Exit", std::nullopt),
       "kind is entrance, exit or emphasis"},
      {"a name in other letter case", in_out("entrance", "Slide Up"),
       "unknown animation entrance Slide Up"},
      {"an exit name as an emphasis", in_out("emphasis", "Fade"),
       "unknown animation emphasis Fade"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
}

TEST(ClipGroupInOut, AnEntranceSpansTheStartOfTheGroup) {
  const Project p = staged();
  const GroupMotion m = motion_after(p, in_out("entrance", "Slide up"));
  // The group runs 2 s to 6 s: a third of it is more than half a second.
  expect_keys(m.keyframes, {{AnimProp::Y, 0, 0.06f, ez::ExpoOut{}},
                            {AnimProp::Opacity, 0, 0, ez::EaseOut{}},
                            {AnimProp::Y, 500'000, 0, ez::Linear{}},
                            {AnimProp::Opacity, 500'000, 1, ez::Linear{}}});
  // The pick is stored next to its keys with the span they cover. That span is what a later pick
  // or removal uses to find the keys that belong to it.
  EXPECT_EQ(m.in_out, (std::vector{GroupInOut{"entrance", "Slide up", secs(0), secs(0.5)}}));

  // Picked again it replaces its own keys; null takes it off and the motion goes.
  const Project once = applied(p, *run(p, in_out("entrance", "Slide up")));
  // Equal to `m`, so the second pick leaves four keys and one record, not eight and two.
  EXPECT_EQ(motion_after(once, in_out("entrance", "Slide up")), m);
  const Result off = run(once, in_out("entrance", std::nullopt));
  ASSERT_TRUE(off) << refusal(off);
  // Comparing whole projects shows that the motion entry itself is gone from both members, not
  // just emptied of keys.
  EXPECT_EQ(applied(once, *off), p);
  // Nothing of that kind to take off changes nothing.
  const Result none = run(p, in_out("exit", std::nullopt));
  ASSERT_TRUE(none) << refusal(none);
  EXPECT_TRUE(none->empty());
}

TEST(ClipGroupInOut, ItemsMeasureFromTheGroupsOwnMotion) {
  GroupMotion scaled;
  scaled.group = gid(50);
  // Scale and opacity differ from 1, so keys that ignored the group's own values would show up as
  // wrong numbers.
  scaled.scale = 1.5f;
  scaled.opacity = 0.8f;
  // An exit on a scaled group: the scale reaches the item through a key at 0, which is new
  // and so opens the recorded span.
  const GroupMotion zoom = motion_after(staged(scaled), in_out("exit", "Zoom"));
  // The group lasts 4 s and the exit takes the last half second, so its keys start at 3.5 s. The
  // end scale of 2.1 is 1.4 times the group's 1.5, and the fade starts from 0.8 rather than 1.
  expect_keys(zoom.keyframes, {{AnimProp::Scale, 0, 1.5f, ez::EaseInOut{}},
                               {AnimProp::Scale, 3'500'000, 1.5f, ez::ExpoIn{}},
                               {AnimProp::Opacity, 3'500'000, 0.8f, ez::EaseIn{}},
                               {AnimProp::Scale, 4'000'000, 2.1f, ez::Linear{}},
                               {AnimProp::Opacity, 4'000'000, 0, ez::Linear{}}});
  // The recorded span begins at 0, not at 3.5 s, so that taking the exit off also finds the key
  // added at 0.
  EXPECT_EQ(zoom.in_out, (std::vector{GroupInOut{"exit", "Zoom", secs(0), secs(4)}}));

  // A blur has no place in a group's motion: only the fade arrives.
  const GroupMotion blur = motion_after(staged(), in_out("entrance", "Blur in", secs(0.9)));
  // The length of 0.9 s is given here and used as it is, in place of the half second that the
  // command picks by itself above.
  expect_keys(blur.keyframes, {{AnimProp::Opacity, 0, 0, ez::EaseOut{}},
                               {AnimProp::Opacity, 900'000, 1, ez::Linear{}}});
  EXPECT_EQ(blur.in_out.at(0).to, secs(0.9));

  // An emphasis starts at the group's start; a flash ends dimmed.
  const GroupMotion flash = motion_after(staged(), in_out("emphasis", "Flash"));
  // Six keys at steps of 120 ms, alternating between 1 and 0.2. The sixth falls on 0.2 at 600 ms.
  expect_keys(flash.keyframes, {{AnimProp::Opacity, 0, 1, ez::Linear{}},
                                {AnimProp::Opacity, 120'000, 0.2f, ez::Linear{}},
                                {AnimProp::Opacity, 240'000, 1, ez::Linear{}},
                                {AnimProp::Opacity, 360'000, 0.2f, ez::Linear{}},
                                {AnimProp::Opacity, 480'000, 1, ez::Linear{}},
                                {AnimProp::Opacity, 600'000, 0.2f, ez::Linear{}}});
}

TEST(ClipGroupInOut, TakingAnExitOffKeepsKeysOutsideItsSpan) {
  GroupMotion m;
  m.group = gid(50);
  // `key` takes milliseconds. The exit covers 3.5 to 4 s, so the key at 1 s is outside it, the one
  // at 3.6 s is inside, and the one at 4 s lies right on its end.
  m.keyframes = {key(AnimProp::X, 1000, 0.1f), key(AnimProp::Opacity, 3600, 1),
                 key(AnimProp::Scale, 4000, 2)};
  m.in_out = {GroupInOut{"exit", "Fade", secs(3.5), secs(4)},
              GroupInOut{"entrance", "Pop", secs(0), secs(0.5)}};
  const GroupMotion off = motion_after(staged(m), in_out("exit", std::nullopt));
  // Keys go by time, whatever their property: the scale key at 4 s goes with the "Fade" exit, and
  // the end of the span counts as part of it.
  EXPECT_EQ(off.keyframes, std::vector{key(AnimProp::X, 1000, 0.1f)});
  EXPECT_EQ(off.in_out, (std::vector{GroupInOut{"entrance", "Pop", secs(0), secs(0.5)}}));
}

// An entrance and an exit of one name ("Fade" is both): picking or taking off one kind leaves
// the other kind's pick and its keys.
TEST(ClipGroupInOut, APickOfOneKindLeavesTheOtherKindsPickOfTheSameName) {
  const Project bare = staged();
  // The exit is worked out on the project that already has the entrance, so the motion holds both
  // picks under one name.
  const Project entered = applied(bare, *run(bare, in_out("entrance", "Fade")));
  const Project both = applied(entered, *run(entered, in_out("exit", "Fade")));
  const GroupMotion set = find(both, cid(1)).group_motions.at(0);
  ASSERT_EQ(set.in_out.size(), 2u);
  // Copies of the two picks as they were set. The table below points at these locals, which
  // outlive the loop that reads them.
  const GroupInOut entrance = set.in_out[0], exit = set.in_out[1];
  EXPECT_EQ(entrance.kind + ":" + entrance.name, "entrance:Fade");
  EXPECT_EQ(exit.kind + ":" + exit.name, "exit:Fade");
  // Takes the keys from the start of the pick's span to its end, both ends included, so that its
  // first and last keys count.
  const auto keys_in = [](const GroupMotion& m, const GroupInOut& pick) {
    std::vector<Keyframe> out;
    for (const Keyframe& k : m.keyframes)
      if (pick.from <= k.time && k.time <= pick.to) out.push_back(k);
    return out;
  };

  struct Case {
    const char* name;
    ClipGroupInOut args;
    // The pick of the other kind, which the edit must leave alone.
    const GroupInOut* kept;
    std::optional<std::string> new_pick;
  };
  const Case cases[] = {
      {"the entrance picked again", in_out("entrance", "Fade"), &exit, "entrance:Fade"},
      {"another entrance", in_out("entrance", "Pop"), &exit, "entrance:Pop"},
      {"the entrance taken off", in_out("entrance", std::nullopt), &exit, std::nullopt},
      {"the exit picked again", in_out("exit", "Fade"), &entrance, "exit:Fade"},
      {"the exit taken off", in_out("exit", std::nullopt), &entrance, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GroupMotion m = motion_after(both, c.args);
    std::vector<std::string> picks;
    for (const GroupInOut& e : m.in_out) picks.push_back(e.kind + ":" + e.name);
    // The kept pick is expected first and the new one after it. A pick that replaces its own kind
    // is removed and added at the end, so the order changes when the entrance is picked again.
    std::vector<std::string> want{c.kept->kind + ":" + c.kept->name};
    if (c.new_pick) want.push_back(*c.new_pick);
    EXPECT_EQ(picks, want);
    EXPECT_EQ(m.in_out.at(0), *c.kept);
    // Compares the kept span before and after the edit, so a key lost there, or one left in it by
    // the other kind, makes the row fail.
    EXPECT_EQ(keys_in(m, *c.kept), keys_in(set, *c.kept));
  }
}

// ---- through the command envelope ----

CommandCall call_of(const std::string& json) {
  // Returns a value, so ASSERT cannot be used here. A call that cannot be read is reported with
  // its JSON, and an empty command is returned so that the test can go on.
  auto call = CommandCall::from_value(nlohmann::json::parse(json));
  EXPECT_TRUE(call) << json;
  return call ? *call : CommandCall();
}

TEST(GroupLookCommands, AppliedAsJsonCalls) {
  const Project p = cameras();
  const std::string g = '"' + gid(60).to_string() + '"';
  const std::string c1 = '"' + cid(1).to_string() + '"';
  struct Case {
    std::string json;
    std::string refused;
  };
  // One row for each command, either accepted or refused by its own rule, which shows that the
  // JSON reached the right fields. The multicam row gives no angles: cameras A and B become 0 and
  // 1, so angle 2 is refused. `length` is in microseconds, making 500000 half a second.
  const Case cases[] = {
      {R"({"command": "clip_group_set_mask", "args": {"group_id": )" + g +
           R"(, "mask": {"x": 0, "y": 0, "width": 21, "height": 1}}})",
       "the window needs a width and a height"},
      {R"({"command": "clip_group_set_masks", "args": {"group_id": )" + g + R"(, "masks": []}})",
       ""},
      {R"({"command": "clip_group_multicam", "args": {"group_id": )" + g +
           R"(, "multicam": {"cuts": [{"time": 0, "angle": 2}]}}})",
       "there's no angle with that number"},
      {R"({"command": "multicam_switch", "args": {"group_id": )" + g +
           R"(, "time": 0, "angle": 0}})",
       "that group isn't multicam"},
      {R"({"command": "clip_set_bloom", "args": {"clip_ids": [)" + c1 +
           R"(], "bloom": {"threshold": 0.5, "intensity": 5, "radius": 40}}})",
       "intensity must be 0–4 (got 5)"},
      {R"({"command": "clip_set_material", "args": {"clip_ids": [)" + c1 +
           R"(], "material": null}})",
       ""},
      {R"({"command": "clip_ungroup", "args": {"group_id": )" + g + "}}", ""},
      {R"({"command": "clip_group_in_out", "args": {"group_id": )" + g +
           R"(, "kind": "entrance", "name": "Spin", "length": 500000}})",
       "unknown animation entrance Spin"},
      {R"({"command": "clip_group_leave", "args": {"clip_ids": []}})",
       "clip_ids must list at least one item"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(refusal(call_of(c.json).apply(p)), c.refused);
  }
}

// ---- apply, undo, redo ----

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// The switch is refused on a plain group, so its row needs multicam turned on first. The cut at 1
// s shows angle 1, and the row's switch to angle 0 at 4 s, or 2.5 s in group time, is then a real
// change.
Project cameras_on() {
  const Project p = cameras();
  return applied(p, *run(p, multicam(std::nullopt, {cut(1, 1)})));
}

// With a reference on clip 1 its leaving also changes a member that stays, so undo has more than
// the leaving clip to restore.
Project nested_with_ref() {
  Project p = nested();
  for (Clip& c : p.timeline.clips)
    if (c.id == cid(1)) c.preset_ref = ref("card");
  return p;
}

// Each row pairs a starting project with a command that the project accepts. The project and the
// command are given as functions, so they are made when the row is used rather than when this list
// is built.
const std::vector<Row>& rows() {
  static const std::vector<Row> list = {
      {"clip_group_set_mask", card, [] { return std::vector{command(set_mask(50, window()))}; }},
      {"clip_group_set_masks", card,
       [] { return std::vector{command(ClipGroupSetMasks{gid(50), {drawn("a")}})}; }},
      {"clip_group_multicam", cameras,
       [] { return std::vector{command(multicam(std::nullopt, {cut(1, 1)}, 0))}; }},
      {"multicam_switch", cameras_on,
       [] { return std::vector{command(MulticamSwitch{gid(60), secs(4), 0})}; }},
      {"clip_set_bloom", card,
       [] { return std::vector{command(ClipSetBloom{{cid(1), cid(3)}, Bloom{}})}; }},
      {"clip_set_material", card,
       [] { return std::vector{command(ClipSetMaterial{{cid(2)}, Material{}})}; }},
      {"clip_group_in_out", staged_plain,
       [] { return std::vector{command(in_out("exit", "Spin out", secs(1)))}; }},
      {"clip_ungroup", nested, [] { return std::vector{command(ClipUngroup{gid(51)})}; }},
      {"clip_group_leave", nested_with_ref,
       [] { return std::vector{command(ClipGroupLeave{{cid(1)}})}; }},
  };
  return list;
}

QM_ROUND_TRIP_ROWS(GroupLookCommands, rows);

}  // namespace commands_group_look_test
