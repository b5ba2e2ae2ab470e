// Undo puts the project back exactly: a record removed from the middle of its list returns to
// its place, and a lane that had no stored state before an edit has none after its undo.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/lane/lane_set_flags.hpp"
#include "qm/core/commands/lane/lane_set_mix.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/edit/change.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/edit/patch.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"

namespace edit_patch_exact_test {

using namespace qm_test::clips;
namespace edit = qm_core::edit;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
using edit::Document;
using edit::EditCall;
using model::timeline::LaneKey;
using model::timeline::LaneState;
using qm_core::MarkerId;
using qm_core::Range;
using qm_core::ShortId;
using qm_core::ZoomId;

// The number fixes both id and title, so marker(12, 7) has the title "m12" and stands at 7 s.
model::marker::Marker marker(int n, double at) {
  model::marker::Marker m;
  m.id = id_of<MarkerId>(n);
  m.time = secs(at);
  m.title = "m" + std::to_string(n);
  return m;
}

model::zoom::ZoomBlock zoom(int n, double from, double to) {
  model::zoom::ZoomBlock z;
  z.id = id_of<ZoomId>(n);
  z.range = Range{secs(from), secs(to)};
  z.strength = 2;
  return z;
}

model::shorts::Short short_of(int n, double from, double to) {
  model::shorts::Short s;
  s.id = id_of<ShortId>(n);
  s.title = "s" + std::to_string(n);
  s.pieces.push_back(model::shorts::ShortPiece{{}, Range{secs(from), secs(to)}});
  return s;
}

// Settings other than the name keep their defaults, so a test can switch one flag and know it is
// the only difference.
LaneState lane(TrackKind track, std::uint16_t index, std::string name) {
  LaneState s;
  s.key = LaneKey{track, index};
  s.name = std::move(name);
  return s;
}

// Three records in every list the change kinds touch. Markers, zooms and media are in no
// particular order: the writer keeps them as they are.
Project three_of_each() {
  Project p = project({clip(1, TrackKind::Screen, 0, 2), clip(2, TrackKind::Screen, 3, 2),
                       clip(3, TrackKind::Screen, 6, 2)},
                      {media(30, MediaKind::video, 60), media(31, MediaKind::video, 60),
                       media(32, MediaKind::audio, 60)});
  auto& t = p.timeline;
  // The order follows neither id nor time: the markers stand at 7, 1 and 5 s. An undo that
  // appended or sorted a record instead of using its old place would therefore show up.
  t.markers = {marker(12, 7), marker(10, 1), marker(11, 5)};
  t.zooms = {zoom(21, 6, 7), zoom(20, 1, 2), zoom(22, 7, 8)};
  t.shorts = {short_of(50, 0, 2), short_of(51, 2, 5), short_of(52, 5, 8)};
  // Music 0 and Camera 1 have no entry here. The tests of lanes without stored state depend on
  // that.
  t.lanes = {lane(TrackKind::Screen, 0, "Main"), lane(TrackKind::Screen, 1, "Side"),
             lane(TrackKind::Camera, 0, "Face")};
  return p;
}

template <class T>
const T& second(const std::vector<T>& list) {
  // The middle record is the useful one to remove, since putting it back at either end gives a
  // different list. A list with fewer than two records throws instead of reading past its end.
  return list.at(1);
}

// An edit whose list is built from the project as it stands.
EditCall edit_of(std::function<ChangeList(const Project&)> fn) {
  // The function runs when the call is applied, not when it is built, so a later call in a batch
  // can pick its records from what the earlier one left.
  return EditCall{"Edit", [fn](const Project& p) -> Result { return fn(p); }};
}

// Equality, fingerprint and written text are checked separately, so a difference that one of them
// overlooks can still fail the test. The arguments are evaluated several times and must be free of
// side effects.
#define EXPECT_SAME_PROJECT(got, want)                                              \
  do {                                                                              \
    EXPECT_TRUE((got) == (want));                                                   \
    EXPECT_EQ(model::project::fingerprint(got), model::project::fingerprint(want)); \
    EXPECT_EQ(qm_core::rec::to_text(got), qm_core::rec::to_text(want));             \
  } while (0)

// The calls come from a function, so each test run builds its own list, and the name also serves
// as the suffix of the test name.
struct Row {
  const char* name;
  std::function<std::vector<EditCall>()> calls;
};

const std::vector<Row>& rows() {
  // Built on the first call and kept for the whole run, so the index given to a test refers to the
  // same row in the generator, the name function and the test body.
  static const std::vector<Row> rows = {
      {"clip_from_the_middle",
       [] {
         return std::vector{edit_of([](const Project& p) {
           ChangeList l;
           edit::push_clip_removed(l, second(p.timeline.clips));
           return l;
         })};
       }},
      {"media_from_the_middle",
       [] {
         return std::vector{edit_of([](const Project& p) {
           ChangeList l;
           edit::push_media_removed(l, second(p.media));
           return l;
         })};
       }},
      {"marker_from_the_middle",
       [] {
         return std::vector{edit_of([](const Project& p) {
           return ChangeList{ch::MarkerRemoved{second(p.timeline.markers)}};
         })};
       }},
      {"zoom_from_the_middle",
       [] {
         return std::vector{edit_of([](const Project& p) {
           return ChangeList{ch::ZoomRemoved{second(p.timeline.zooms)}};
         })};
       }},
      {"short_from_the_middle",
       [] {
         return std::vector{edit_of([](const Project& p) {
           return ChangeList{ch::ShortRemoved{second(p.timeline.shorts)}};
         })};
       }},
      // Each entry is put back into the list as the entry behind it left it.
      {"several_removals_and_an_addition_in_one_list",
       [] {
         // Places count in the list as each entry finds it. Zoom 21 leaves from place 0, after
         // which zoom 20 also stands at 0, not at 1. Undo runs backwards: 20 goes in at 0, then 21
         // at 0, which gives 21, 20, 22 again.
         return std::vector{edit_of([](const Project& p) {
           const auto& m = p.timeline.markers;
           return ChangeList{ch::MarkerRemoved{m[1]}, ch::MarkerAdded{marker(13, 2)},
                             ch::MarkerRemoved{m[0]}, ch::ZoomRemoved{p.timeline.zooms[0]},
                             ch::ZoomRemoved{p.timeline.zooms[1]}};
         })};
       }},
      {"marker_removed_then_added_again",
       [] {
         // The added marker has the id of the removed one. Undo must take out the one titled
         // "again" before the old record returns to place 1, or two records would share the id.
         return std::vector{edit_of([](const Project& p) {
           auto back = second(p.timeline.markers);
           back.title = "again";
           return ChangeList{ch::MarkerRemoved{second(p.timeline.markers)}, ch::MarkerAdded{back}};
         })};
       }},
      {"removals_across_two_calls",
       [] {
         // The front zoom is looked up anew by each call: the first removes 21, the second 20.
         // Both belong to one batch, so a single undo has to restore both.
         auto drop_first_zoom = [] {
           return edit_of([](const Project& p) {
             return ChangeList{ch::ZoomRemoved{p.timeline.zooms.front()}};
           });
         };
         return std::vector{drop_first_zoom(), drop_first_zoom()};
       }},
      {"unstored_lane",
       [] {
         // The before state is a default value with a key, although no such lane is stored. Undo
         // must remove the lane again, because storing the defaults would make the project differ
         // from the start.
         return std::vector{edit_of([](const Project&) {
           LaneState defaults;
           defaults.key = LaneKey{TrackKind::Music, 0};
           LaneState muted = defaults;
           muted.muted = true;
           return ChangeList{ch::LaneChanged{defaults, muted}};
         })};
       }},
      {"unstored_lane_changed_twice_in_one_list",
       [] {
         // Only the first change starts from an unstored lane; by the second, the lane is stored.
         // Undo therefore goes back through the muted state before the lane disappears.
         return std::vector{edit_of([](const Project&) {
           LaneState defaults;
           defaults.key = LaneKey{TrackKind::Music, 0};
           LaneState muted = defaults;
           muted.muted = true;
           LaneState named = muted;
           named.name = "Score";
           return ChangeList{ch::LaneChanged{defaults, muted}, ch::LaneChanged{muted, named}};
         })};
       }},
      {"stored_lane_in_the_middle",
       [] {
         // This lane is stored beforehand, so the opposite rule applies: undo must leave it in the
         // list, at its place between the other two.
         return std::vector{edit_of([](const Project& p) {
           LaneState after = second(p.timeline.lanes);
           after.solo = true;
           return ChangeList{ch::LaneChanged{second(p.timeline.lanes), after}};
         })};
       }},
  };
  return rows;
}

class ExactUndo : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ExactUndo, UndoGivesBackTheSameProjectAndRedoTheSameResult) {
  const Row& row = rows()[GetParam()];
  Document doc(three_of_each());
  // A copy is needed, since the document's own project changes with the steps below.
  const Project start = doc.project();
  const auto calls = row.calls();

  auto applied = doc.apply_batch(row.name, calls);
  ASSERT_TRUE(applied) << applied.error().message();
  const Project result = doc.project();
  // Without this check a row whose edit did nothing would pass, since undoing nothing also gives
  // back the start.
  ASSERT_FALSE(result == start) << "the edit changed nothing";

  ASSERT_TRUE(doc.undo());
  EXPECT_SAME_PROJECT(doc.project(), start);
  ASSERT_TRUE(doc.redo());
  EXPECT_SAME_PROJECT(doc.project(), result);
  // The second undo checks that redo leaves the step fit to be undone again, with its places and
  // lane state intact.
  ASSERT_TRUE(doc.undo());
  EXPECT_SAME_PROJECT(doc.project(), start);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, which limits what a new row may be called.
INSTANTIATE_TEST_SUITE_P(Edits, ExactUndo, ::testing::Range<std::size_t>(0, rows().size()),
                         [](const auto& info) { return std::string(rows()[info.param].name); });

// The lane commands through their bodies: a lane without settings is left without them.
TEST(ExactUndoCommands, LaneCommandsOnALaneWithoutStoredState) {
  namespace lane = qm_core::commands::lane;
  lane::lane_set_mix::LaneSetMix mix;
  mix.track = TrackKind::Music;
  mix.volume = 0.5f;
  const std::vector<qm_core::commands::CommandCall> calls = {
      lane::lane_set_flags::LaneSetMuted{TrackKind::Music, 0, true}, mix,
      lane::lane_set_flags::LaneRename{TrackKind::Camera, 1, "Second camera"}};
  Document doc(three_of_each());
  const Project start = doc.project();
  // Each command is applied as a batch of its own, which makes three undo steps, so the loop below
  // has to undo once per command.
  for (const auto& call : calls) {
    SCOPED_TRACE(std::string(call.name()));
    ASSERT_TRUE(doc.apply_batch(std::string(call.label()), std::span(&call, 1)));
  }
  // Three commands add only two lanes, because muting and volume land on the same music lane and
  // the rename creates the second camera lane.
  EXPECT_EQ(doc.project().timeline.lanes.size(), start.timeline.lanes.size() + 2);
  for (std::size_t i = 0; i < calls.size(); ++i) ASSERT_TRUE(doc.undo());
  EXPECT_SAME_PROJECT(doc.project(), start);
}

// Beneath the document: what the writer notes, and how inversion carries it.
TEST(PatchNotes, WritingNotesPlacesAndInversionCarriesThem) {
  const Project start = three_of_each();
  const auto& t = start.timeline;
  LaneState music;
  music.key = LaneKey{TrackKind::Music, 0};
  LaneState music_muted = music;
  music_muted.muted = true;
  LaneState main_solo = t.lanes.front();
  main_solo.solo = true;
  ChangeList list{ch::ClipRemoved{t.clips[2]},         ch::MediaRemoved{start.media[1]},
                  ch::MarkerRemoved{t.markers[0]},     ch::ShortRemoved{t.shorts[1]},
                  ch::ZoomRemoved{t.zooms[2]},         ch::ZoomRemoved{zoom(29, 0, 1)},
                  ch::LaneChanged{music, music_muted}, ch::LaneChanged{t.lanes.front(), main_solo}};
  // The copy must be taken before the write, which fills places into the list it is given. Being
  // const, this copy cannot receive any.
  const ChangeList unnoted = list;

  Project read_only = start;
  ASSERT_TRUE(edit::patch::apply(unnoted, read_only));
  Project p = start;
  ASSERT_TRUE(edit::patch::apply(list, p));
  EXPECT_SAME_PROJECT(p, read_only);  // noting changes nothing in what is written

  EXPECT_EQ(std::get<ch::ClipRemoved>(list[0]).at, 2u);
  EXPECT_EQ(std::get<ch::MediaRemoved>(list[1]).at, 1u);
  EXPECT_EQ(std::get<ch::MarkerRemoved>(list[2]).at, 0u);
  EXPECT_EQ(std::get<ch::ShortRemoved>(list[3]).at, 1u);
  EXPECT_EQ(std::get<ch::ZoomRemoved>(list[4]).at, 2u);
  EXPECT_EQ(std::get<ch::ZoomRemoved>(list[5]).at, std::nullopt) << "nothing was there";
  EXPECT_FALSE(std::get<ch::LaneChanged>(list[6]).before_stored);
  EXPECT_TRUE(std::get<ch::LaneChanged>(list[7]).before_stored);

  // Inversion reverses the order, so of eight entries the one at index i ends up at 7 - i: the
  // clip from 0 is at 7, the short from 3 at 4, the music lane from 6 at 1.
  const ChangeList inverse = edit::invert_changes(list);
  EXPECT_EQ(std::get<ch::ClipAdded>(inverse[7]).at, 2u);
  EXPECT_EQ(std::get<ch::ShortAdded>(inverse[4]).at, 1u);
  const auto& lane_back = std::get<ch::LaneChanged>(inverse[1]);
  EXPECT_EQ(lane_back.after, music);
  // This flag tells the writer to drop the lane; the after value alone looks like a lane stored
  // with defaults.
  EXPECT_FALSE(lane_back.after_stored);
  EXPECT_EQ(edit::invert_changes(inverse), list);

  // The zoom that was never there comes back at the end, as an addition of it would.
  ASSERT_TRUE(edit::patch::apply(inverse, p));
  // Zoom 29 has no place and is appended first, giving 21, 20, 29. Zoom 22 then returns to place
  // 2, which pushes 29 to the end.
  Project want = start;
  want.timeline.zooms.push_back(zoom(29, 0, 1));
  EXPECT_SAME_PROJECT(p, want);
}

TEST(PatchNotes, RecordsWithoutAPlaceAppendAndPlacesPastTheEndAppend) {
  Project p = three_of_each();
  const auto& zooms = p.timeline.zooms;
  // Starting from 21, 20, 22, zoom 23 is appended, 24 is appended too because 99 lies past the
  // end, and 25 goes to the front. That moves 23 to index 4 and 24 to index 5.
  ASSERT_TRUE(edit::patch::apply({ch::ZoomAdded{zoom(23, 0, 1)}, ch::ZoomAdded{zoom(24, 0, 1), 99},
                                  ch::ZoomAdded{zoom(25, 0, 1), 0}},
                                 p));
  ASSERT_EQ(zooms.size(), 6u);
  EXPECT_EQ(zooms[0].id, id_of<ZoomId>(25));
  EXPECT_EQ(zooms[4].id, id_of<ZoomId>(23));
  EXPECT_EQ(zooms[5].id, id_of<ZoomId>(24));

  // An added short without a place is sorted in; one put back keeps the list as it stands.
  Project s = three_of_each();
  // The short starting at 5 s stands before the one starting at 0 s, so any sorting while the
  // removed one is put back would become visible.
  s.timeline.shorts = {short_of(52, 5, 8), short_of(50, 0, 2)};
  const auto unsorted = s.timeline.shorts;
  ChangeList removal{ch::ShortRemoved{unsorted[0]}};
  ASSERT_TRUE(edit::patch::apply(removal, s));
  ASSERT_TRUE(edit::patch::apply(edit::invert_changes(removal), s));
  EXPECT_EQ(s.timeline.shorts, unsorted);
  // Without a place the whole list is put in order, so the short starting at 0 s moves from second
  // to first.
  ASSERT_TRUE(edit::patch::apply({ch::ShortAdded{short_of(51, 2, 5)}}, s));
  EXPECT_EQ(s.timeline.shorts.front().id, id_of<ShortId>(50));
}

}  // namespace edit_patch_exact_test

namespace edit_patch_exact_test {

// A changed clip is written where it stands, however the list holds it: in the written order,
// after an earlier entry of the same list moved another clip past it, and, of two records of one
// id (a damaged file), the one the change knew.
TEST(PatchClips, AChangedClipIsWrittenWhereItStands) {
  const auto labelled = [](Clip c, const char* label) {
    c.label = label;
    return c;
  };
  const Project start = project({title(1, 0, 1), title(2, 1, 1), title(3, 2, 1), title(4, 3, 1)});
  const auto& clips = start.timeline.clips;
  Clip moved = clips[0];
  moved.start = secs(5);
  Project damaged = start;
  // The extra record goes directly behind the clip whose id it shares. A search by id alone would
  // meet the unlabelled one first, so the writer has to compare the record as well.
  damaged.timeline.clips.insert(damaged.timeline.clips.begin() + 2,
                                labelled(clips[1], "second of the id"));
  const auto& twin = damaged.timeline.clips[2];
  // The labels show which record was written and where it ended up. In the second case clip 1
  // moves to 5 s and the order becomes 2, 3, 4, 1, so "three" is expected at index 1 instead of 2.
  struct Case {
    const char* name;
    const Project* from;
    ChangeList list;
    std::vector<std::optional<std::string>> labels;  // in the written order after it
  } cases[] = {
      {"in the written order",
       &start,
       {ch::ClipChanged{clips[2], labelled(clips[2], "three")}},
       {std::nullopt, std::nullopt, "three", std::nullopt}},
      {"after a clip moved past it",
       &start,
       {ch::ClipChanged{clips[0], moved}, ch::ClipChanged{clips[2], labelled(clips[2], "three")}},
       {std::nullopt, "three", std::nullopt, std::nullopt}},
      {"of two records of one id",
       &damaged,
       {ch::ClipChanged{twin, labelled(twin, "changed")}},
       {std::nullopt, std::nullopt, "changed", std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = *c.from;
    ASSERT_TRUE(edit::patch::apply(c.list, p));
    std::vector<std::optional<std::string>> labels;
    for (const Clip& each : p.timeline.clips) labels.push_back(each.label);
    EXPECT_EQ(labels, c.labels);
    ASSERT_TRUE(edit::patch::apply(edit::invert_changes(c.list), p));
    EXPECT_SAME_PROJECT(p, *c.from);
  }
}

}  // namespace edit_patch_exact_test

namespace edit_patch_exact_test {

// A write on clips known to stand in order looks at the order only where it wrote; whatever the
// list does, the project comes out as from a write that compares every clip, and so does the
// list's undo.
TEST(PatchClips, AWriteOnClipsKnownInOrderEndsAsAWholeWalkDoes) {
  using edit::patch::ClipsBefore;
  const Project start =
      project({title(1, 0, 1), title(2, 1, 1), title(3, 2, 1), title(4, 3, 1), title(5, 4, 1),
               clip(6, TrackKind::Screen, 0, 2), clip(7, TrackKind::Screen, 2, 2)});
  const auto& clips = start.timeline.clips;
  // Lookup goes by id, so the cases do not depend on how titles and screen clips are ordered in
  // the list. An unknown number throws instead of giving some other clip.
  const auto at = [&](int n) -> const Clip& {
    for (const Clip& c : clips)
      if (c.id == cid(n)) return c;
    throw std::out_of_range("no such clip");
  };
  const auto starting = [&](int n, double s) {
    Clip c = at(n);
    c.start = secs(s);
    return c;
  };
  const auto lasting = [&](int n, double d) {
    Clip c = at(n);
    c.duration = secs(d);
    return c;
  };
  const auto on_lane = [&](int n, std::uint16_t lane) {
    Clip c = at(n);
    c.lane_index = lane;
    return c;
  };
  // The before state is the clip as it is in the start project, so a list may change a given clip
  // only once; a second change would not match what the first one wrote.
  const auto change = [&](int n, Clip after) { return ch::ClipChanged{at(n), std::move(after)}; };
  // The numbers decide whether a clip changes place. Title 3 moved from 2 to 2.5 s still lies
  // between its neighbours at 1 and 3 s, while title 2 moved from 1 to 2.5 s passes title 3 at 2
  // s.
  struct Case {
    const char* name;
    ChangeList list;
  } cases[] = {
      {"a move within its neighbours", {change(3, starting(3, 2.5))}},
      {"a move past the next clip", {change(2, starting(2, 2.5))}},
      {"a move past several clips", {change(1, starting(1, 9))}},
      {"a move before the first clip", {change(5, starting(5, 0.5))}},
      {"a trim", {change(4, lasting(4, 0.5))}},
      {"a move onto another lane", {change(2, on_lane(2, 1))}},
      {"an added clip without a place", {ch::ClipAdded{title(8, 1.5, 1), std::nullopt}}},
      {"an added clip at the front", {ch::ClipAdded{title(9, 9, 1), 0}}},
      {"a removed clip", {ch::ClipRemoved{at(3), std::nullopt}}},
      {"a removal, then a move past the gap",
       {ch::ClipRemoved{at(2), std::nullopt}, change(4, starting(4, 1.5))}},
      {"an addition, then a move of a later clip",
       {ch::ClipAdded{title(8, 9, 1), 1}, change(5, starting(5, 2.5))}},
      {"two moves crossing", {change(1, starting(1, 3.5)), change(4, starting(4, 0.5))}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project whole = start;
    Project around = start;
    // Each write gets its own copy of the list, because the write notes places in it and the
    // second run must not start with those of the first.
    ChangeList whole_list = c.list;
    ASSERT_TRUE(edit::patch::apply_whole(whole_list, whole));
    // The last argument promises that the clips are already in order, which lets the writer skip
    // comparing those it did not touch. The call above makes no such promise and serves as the
    // reference.
    ASSERT_TRUE(edit::patch::apply_whole(c.list, around, ClipsBefore::in_order));
    EXPECT_SAME_PROJECT(around, whole);
    // The inverse is taken only after the write, when the list holds the noted places. Applying it
    // with the same promise also requires that the first write left the clips in order.
    ChangeList back = edit::invert_changes(c.list);
    ASSERT_TRUE(edit::patch::apply_whole(back, around, ClipsBefore::in_order));
    EXPECT_SAME_PROJECT(around, start);
  }
}

}  // namespace edit_patch_exact_test
