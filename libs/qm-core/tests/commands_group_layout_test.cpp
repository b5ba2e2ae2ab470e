// Setting a group level's auto layout: the record is stored in every member of the level, masks
// of a level that no longer cuts to its frame go, and catalogue card text follows the line-up.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/body.hpp"
#include "qm/core/commands/clip/group_layout.hpp"
#include "logic/group_layout.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/flex/flex.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_group_layout_test {

using namespace qm_test::clips;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::group_layout::ClipGroupLayout;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::GroupBackground;
using qm_core::model::clip::GroupLayout;
using qm_core::model::clip::GroupMask;
using qm_core::model::clip::GroupPart;
using qm_core::model::clip::LayoutAlign;
using qm_core::model::clip::LayoutDirection;
using qm_core::model::clip::TextAlign;
using qm_core::model::clip::TextContent;
namespace flex = qm_core::model::flex;
namespace error = qm_core::edit::error;
using qm_core::commands::clip::group_layout::run;

// Parts are appended in the order given, so `{51}` puts sub-group 51 at `parts[0]`; the tests
// below read it by that position. With no parts the clip sits directly in the group.
Clip in_group(Clip c, int group, std::vector<int> parts = {}) {
  ClipGroup g;
  g.id = gid(group);
  g.name = "Card";
  for (int p : parts) g.parts.push_back(GroupPart{gid(p), "Part", std::nullopt, false});
  c.group = std::move(g);
  return c;
}

// Takes the clip by value and hands back the changed copy, so it can wrap `in_group(...)` inside a
// project literal.
Clip on_lane(Clip c, std::uint16_t lane) {
  c.lane_index = lane;
  return c;
}

// Group 50: clip 1 directly, clips 2 and 3 in its sub-group 51; clip 4 is loose.
Project card() {
  // Clips that overlap in time get lanes of their own, so locking lane 2 hits clip 3 alone. That
  // clip belongs to both level 50 and level 51, which lets one lock refuse edits of either level.
  return project({in_group(title(1, 0, 4), 50), on_lane(in_group(title(2, 0, 4), 50, {51}), 1),
                  on_lane(in_group(title(3, 0, 4), 50, {51}), 2), on_lane(title(4, 0, 9), 3)});
}

// A valid layout that the tests vary one field at a time. `clip` says whether the level cuts to
// its frame, which decides whether its masks may stay.
GroupLayout row(bool clip = false) {
  GroupLayout l;
  l.direction = LayoutDirection::row;
  l.gap = 20;
  l.padding = 10;
  l.clip = clip;
  return l;
}

GroupMask mask_of(int group) {
  GroupMask m;
  m.group = gid(group);
  m.width = m.height = 0.5f;
  return m;
}

// Keeps the order of the change list, so comparing with it checks which clips changed and also in
// which order. `after.id` is read through `changed`, so it suits lists made up of clip changes.
std::vector<ClipId> changed_ids(const ChangeList& list) {
  std::vector<ClipId> ids;
  for (const Change& c : list) ids.push_back(changed(c).after.id);
  return ids;
}

// Lane 2 is locked for the whole table. Rows that expect a colour or range message therefore also
// show that the layout is checked before the locks are.
TEST(ClipGroupLayout, Refusals) {
  Project p = card();
  lock(p, TrackKind::Titles, 2);
  // Starts from the valid `row()` and breaks one thing, so the expected message can come from that
  // change alone.
  const auto with = [](auto change) {
    GroupLayout l = row();
    change(l);
    return ClipGroupLayout{gid(50), l};
  };
  // The inner lambda holds `fill` and `stroke` by reference. That works because `with` calls it
  // before `colours` returns and the result owns copies of the strings.
  const auto colours = [&](std::string fill, std::optional<std::string> stroke) {
    return with([&](GroupLayout& l) { l.background = GroupBackground{fill, stroke, 0, 0}; });
  };
  struct Case {
    const char* name;
    ClipGroupLayout args;
    std::string refused;
  };
  // The bad colours fail for one reason each: `#12345G` and `1234567` both have the seven
  // characters of #RRGGBB, but one has a wrong digit and the other lacks the `#`. `#1234567` has
  // seven digits, between the two allowed lengths of six and eight.
  const Case cases[] = {
      {"an unknown group, before the layout is looked at",
       ClipGroupLayout{gid(9),
                       [] {
                         GroupLayout l;
                         // 5000 is far beyond the gap limit of 1000, so if the layout were checked
                         // first this row would answer with the gap message instead of the unknown
                         // group.
                         l.gap = 5000;
                         return l;
                       }()},
       "no group with that id"},
      {"a fill with a digit beyond F", colours("#12345G", std::nullopt),
       "frame colors must be #RRGGBB or #RRGGBBAA"},
      {"a three-digit fill", colours("#fff", std::nullopt),
       "frame colors must be #RRGGBB or #RRGGBBAA"},
      {"a fill without #", colours("1234567", std::nullopt),
       "frame colors must be #RRGGBB or #RRGGBBAA"},
      {"a seven-digit stroke", colours("#aabbccdd", "#1234567"),
       "frame colors must be #RRGGBB or #RRGGBBAA"},
      {"colours before sizes",
       with([](GroupLayout& l) { l.background = GroupBackground{"red", {}, 0, 0}, l.gap = 9999; }),
       "frame colors must be #RRGGBB or #RRGGBBAA"},
      {"padding 1001", with([](GroupLayout& l) { l.padding = 1001; }),
       "padding must be 0–1000 (got 1001)"},
      {"negative padding", with([](GroupLayout& l) { l.padding = -1; }),
       "padding must be 0–1000 (got -1)"},
      {"gap -1001", with([](GroupLayout& l) { l.gap = -1001; }),
       "gap must be -1000–1000 (got -1001)"},
      {"gap 1001", with([](GroupLayout& l) { l.gap = 1001; }), "gap must be -1000–1000 (got 1001)"},
      {"padding_y 2000", with([](GroupLayout& l) { l.padding_y = 2000; }),
       "padding_y must be 0–1000 (got 2000)"},
      {"one padding side of -5", with([](GroupLayout& l) { l.padding_sides = {{0, 0, -5, 0}}; }),
       "padding_sides must be 0–1000 (got -5)"},
      {"a member on a locked lane", ClipGroupLayout{gid(50), row()},
       "lane Titles #2 is locked: unlock it with lane_set_locked"},
      {"turning off on a locked lane too", ClipGroupLayout{gid(51), std::nullopt},
       "lane Titles #2 is locked: unlock it with lane_set_locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }

  // The range refusal names the field that failed, its own bounds and its value.
  const Result r = run(card(), with([](GroupLayout& l) { l.padding_y = 2000; }));
  // Stops here if the call was accepted, since `r.error()` below needs a refused result.
  ASSERT_FALSE(r);
  // `std::get` throws when the error is of another kind, so this line checks the kind of the
  // refusal as well as its four texts.
  EXPECT_EQ(std::get<error::OutOfRange>(r.error()),
            (error::OutOfRange{"padding_y", "0", "1000", "2000"}));
}

// Each number sits exactly on a limit: gap -1000, padding 1000, padding_y 0, and sides of 0 and
// 1000. The colours cover mixed letter case and the eight-digit form, so the limits are inclusive
// and the hex digits ignore case.
TEST(ClipGroupLayout, AcceptsTheEdgesOfTheRanges) {
  GroupLayout l = row();
  l.gap = -1000;
  l.padding = 1000;
  l.padding_y = 0;
  l.padding_sides = {{0, 1000, 0, 1000}};
  l.background = GroupBackground{"#aBcDeF", "#00112233", 2, 4};
  const Result r = run(card(), ClipGroupLayout{gid(50), l});
  ASSERT_TRUE(r) << refusal(r);
  EXPECT_EQ(r->size(), 3u);
  // One layout holds a single gap, so the upper limit needs a second run; the other edge values
  // stay in place.
  l.gap = 1000;
  EXPECT_TRUE(run(card(), ClipGroupLayout{gid(50), l}));
}

// A layout has two possible homes in a clip's record: `group->layout` for the outer group and the
// matching entry of `parts` for a sub-group. Writing one must leave the other empty.
TEST(ClipGroupLayout, StoresTheLayoutAtItsLevelOnly) {
  const Project p = card();
  const Result sub = run(p, ClipGroupLayout{gid(51), row()});
  ASSERT_TRUE(sub) << refusal(sub);
  // Clip 1 is in group 50 but not in 51, so an edit of the sub-group must not list it.
  ASSERT_EQ(changed_ids(*sub), (std::vector{cid(2), cid(3)}));
  for (const Change& c : *sub) {
    const ClipGroup& g = *changed(c).after.group;
    EXPECT_EQ(g.parts.at(0).layout, row());
    EXPECT_EQ(g.layout, std::nullopt);
  }

  // The same project is used again, not the result of the edit above, so the parts are expected to
  // have no layout here.
  const Result whole = run(p, ClipGroupLayout{gid(50), row()});
  ASSERT_TRUE(whole) << refusal(whole);
  ASSERT_EQ(changed_ids(*whole), (std::vector{cid(1), cid(2), cid(3)}));
  for (const Change& c : *whole) {
    EXPECT_EQ(changed(c).after.group->layout, row());
    for (const GroupPart& part : changed(c).after.group->parts)
      EXPECT_EQ(part.layout, std::nullopt);
  }

  // The same layout again changes nothing.
  const Project set = applied(p, *whole);
  // `set` already holds an equal layout in all three members. An empty list, rather than three
  // changes with equal before and after, is what marks an edit without effect.
  const Result again = run(set, ClipGroupLayout{gid(50), row()});
  ASSERT_TRUE(again) << refusal(again);
  EXPECT_TRUE(again->empty());
}

TEST(ClipGroupLayout, MasksOfTheLevelGoWhenItStopsCutting) {
  Project p = card();
  // Clip 1 gets both masks as well. It has no part 51, so `set_layout` leaves it without that
  // layout, and its mask of 51 shows whether the clean-up reaches clips outside the level.
  for (Clip& c : p.timeline.clips)
    if (c.group) {
      c.group->set_layout(gid(51), row(true));
      c.group_masks = {mask_of(50), mask_of(51)};
    }
  // Only members of the sub-group carry its layout; clip 1 has none, yet its mask stays since
  // it is not a member of level 51.
  EXPECT_TRUE(qm_core::logic::group_layout_clips_now(p.timeline.clips, gid(51)));
  // Level 50 has a mask on its members but no layout, so carrying masks does not make a level
  // count as cutting.
  EXPECT_FALSE(qm_core::logic::group_layout_clips_now(p.timeline.clips, gid(50)));

  struct Case {
    const char* name;
    std::optional<GroupLayout> layout;
    bool masks_go;
  };
  // Going from cutting to not cutting is what removes masks, whether the layout is taken away or
  // kept with `clip` off. The third row changes the layout while it keeps cutting.
  const Case cases[] = {
      {"turned off", std::nullopt, true},
      {"cutting switched off", row(false), true},
      {"still cutting",
       [] {
         GroupLayout l = row(true);
         // `row` sets a gap of 20; the 0 makes this layout differ from the stored one. An equal
         // layout would give an empty list and fail the check of the changed ids below.
         l.gap = 0;
         return l;
       }(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(p, ClipGroupLayout{gid(51), c.layout});
    ASSERT_TRUE(r) << refusal(r);
    ASSERT_EQ(changed_ids(*r), (std::vector{cid(2), cid(3)}));
    for (const Change& ch : *r) {
      const Clip& after = changed(ch).after;
      EXPECT_EQ(after.group->parts.at(0).layout, c.layout);
      // Mask 50 stays in every row, because the edit is of level 51. With `masks_go` the list
      // shrinks from {50, 51} to {50}.
      EXPECT_EQ(after.group_masks,
                c.masks_go ? std::vector{mask_of(50)} : (std::vector{mask_of(50), mask_of(51)}));
    }
  }

  // A level that never cut keeps any masks its members carry.
  const Result outer = run(p, ClipGroupLayout{gid(50), std::nullopt});
  // The outer level has no layout to take off, so nothing at all is listed and the masks of 50
  // survive a call that turns the layout off.
  ASSERT_TRUE(outer) << refusal(outer);
  EXPECT_TRUE(outer->empty());
}

// ---- catalogue cards ----

Clip card_text(int n, std::uint32_t slot, TextAlign align, std::uint16_t lane) {
  // Replaces the title's content with plain text of a known alignment and ties the clip to a slot.
  // It sets no tree; `catalogue_card` adds that to one clip.
  Clip c = on_lane(in_group(title(n, 0, 4), 60), lane);
  TextContent t;
  t.align = align;
  c.content = t;
  flex::ClipFlex f;
  f.slot = slot;
  c.flex = f;
  return c;
}

// Group 60: a card whose tree (held by clip 1) wraps a column of the texts in slots 0 and 1;
// clip 3 sits in slot 7, outside the main stack.
Project catalogue_card(LayoutAlign cross) {
  // `cross` is the card's own line-up, the value that a new column's `align` is compared with when
  // the group has no layout yet.
  flex::FlexNode stack;
  stack.cross = cross;
  stack.kids = {flex::kid::Text{0, 1, std::nullopt}, flex::kid::Text{1, 1, std::nullopt}};
  flex::FlexNode wrapper;
  // The outer node has no text of its own, just the boxed stack, so finding the main stack means
  // stepping down through the wrapper.
  wrapper.kids = {qm_core::rec::Box<flex::FlexNode>(stack)};
  flex::FlexRoot root;
  root.node = wrapper;
  Clip holder = card_text(1, 0, TextAlign::left, 0);
  // The other two clips carry no tree. Their slot numbers link them to it: clip 2 is slot 1 of the
  // stack, while slot 7 appears nowhere in it.
  holder.flex->tree = flex::FlexLayout{{root}};
  return project(
      {holder, card_text(2, 1, TextAlign::left, 1), card_text(3, 7, TextAlign::left, 2)});
}

// Meant for clips made by `card_text`: the content must be set, and `std::get` throws if it is not
// text.
TextAlign align_of(const Clip& c) { return std::get<TextContent>(*c.content).align; }

// The card lines up at start and the new column at end, so the line-up changes and the texts of
// slots 0 and 1 go from left to right. All three clips are listed because each stores the layout,
// clip 3 with its text untouched.
TEST(ClipGroupLayout, ColumnOnACardRealignsTheMainStacksText) {
  GroupLayout column;
  column.align = LayoutAlign::end;
  const Result r = run(catalogue_card(LayoutAlign::start), ClipGroupLayout{gid(60), column});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(changed_ids(*r), (std::vector{cid(1), cid(2), cid(3)}));
  EXPECT_EQ(align_of(changed(r->at(0)).after), TextAlign::right);
  EXPECT_EQ(align_of(changed(r->at(1)).after), TextAlign::right);
  EXPECT_EQ(align_of(changed(r->at(2)).after), TextAlign::left);  // not in the main stack

  // The card's own line-up already matches: the text keeps its alignment.
  const Result same = run(catalogue_card(LayoutAlign::end), ClipGroupLayout{gid(60), column});
  // Left text under an end line-up does not match, yet it stays. Text is realigned when the
  // line-up changes, not whenever the two differ, so an alignment chosen by hand outlives such an
  // edit.
  ASSERT_TRUE(same) << refusal(same);
  for (const Change& c : *same) EXPECT_EQ(align_of(changed(c).after), TextAlign::left);

  // A row leaves the text alone.
  GroupLayout across = column;
  // Still asks for `align` end on a card that lines up at start, so the direction is the one thing
  // that keeps the text from moving here.
  across.direction = LayoutDirection::row;
  const Result rowed = run(catalogue_card(LayoutAlign::start), ClipGroupLayout{gid(60), across});
  ASSERT_TRUE(rowed) << refusal(rowed);
  for (const Change& c : *rowed) EXPECT_EQ(align_of(changed(c).after), TextAlign::left);

  // An old group layout with the same line-up decides over the card's own.
  Project laid = catalogue_card(LayoutAlign::start);
  // The members now hold a column aligned to end while the card's tree still says start. Comparing
  // with the tree would turn the text right; comparing with the stored layout finds no change.
  for (Clip& c : laid.timeline.clips) c.group->layout = column;
  GroupLayout wider = column;
  // The wider gap makes the layout differ from the stored one, so three changes come back and the
  // loop below has clips to look at.
  wider.gap = 40;
  const Result kept = run(laid, ClipGroupLayout{gid(60), wider});
  ASSERT_TRUE(kept) << refusal(kept);
  ASSERT_EQ(kept->size(), 3u);
  for (const Change& c : *kept) EXPECT_EQ(align_of(changed(c).after), TextAlign::left);
}

// ---- the record of touched levels ----

TEST(LayoutFollowUpRecord, NotesTouchedLevelsTheirEarlierLayoutsAndMovedClips) {
  namespace change = qm_core::edit::change;
  using qm_core::logic::LayoutFollowUp;
  // Five clips stand for five kinds of change: moved, resized, given a new group layout, added,
  // and moved without a group. They go into one list so that the record has to sort them.
  Clip before = in_group(title(1, 0, 4), 50, {51});
  before.group->set_layout(gid(51), row());
  Clip moved = before;
  moved.transform.x = 0.3f;
  Clip resized = in_group(title(2, 0, 4), 50, {51});
  resized.group->set_layout(gid(51), row());
  Clip resized_after = resized;
  // The same shift in x as clip 1, but with a new width too. That keeps clip 2 out of `moved`,
  // which is for clips whose position alone changed.
  resized_after.transform.x = 0.3f;
  resized_after.transform.width = 0.5f;
  Clip relaid = resized;
  relaid.id = cid(3);
  Clip relaid_after = relaid;
  relaid_after.group->set_layout(gid(50), row(true));
  relaid_after.transform.y = 0.2f;  // a moved clip whose group record changed is not "only moved"
  Clip added = in_group(title(4, 0, 4), 60);
  added.group->layout = row();
  Clip loose_moved = title(5, 0, 4);
  Clip loose_after = loose_moved;
  loose_after.transform.x = 0.7f;

  LayoutFollowUp record;
  qm_core::logic::follow_up_record_changes(
      {change::ClipChanged{before, moved}, change::ClipChanged{resized, resized_after},
       change::ClipChanged{relaid, relaid_after}, change::ClipAdded{added, std::nullopt},
       change::ClipChanged{loose_moved, loose_after}},
      record);
  // Clips 1, 2 and 3 all touch level 51, yet it is listed once. Group 60 comes last because its
  // clip is the fourth change.
  EXPECT_EQ(record.levels, (std::vector{gid(51), gid(50), gid(60)}));
  // Group 60 has no entry: its clip was added, so there is no state before the change to take a
  // layout from.
  ASSERT_EQ(record.earlier.size(), 2u);
  EXPECT_EQ(record.earlier.at(gid(51)), row());
  EXPECT_EQ(record.earlier.at(gid(50)), std::nullopt);  // it had no layout before
  // The map holds each clip as it was before the move. Clip 5 is here without a group, so being
  // moved does not depend on membership.
  ASSERT_EQ(record.moved.size(), 2u);
  EXPECT_EQ(record.moved.at(cid(1)), before);
  EXPECT_EQ(record.moved.at(cid(5)), loose_moved);
  EXPECT_FALSE(record.stacking);

  // A removed member names its levels too; the first earlier layout recorded stays.
  Clip gone = before;
  // Gives the removed clip a layout unlike the recorded `row()`, so overwriting the first record
  // would show in the next check.
  gone.group->set_layout(gid(51), row(true));
  qm_core::logic::follow_up_record_changes({change::ClipRemoved{gone, std::nullopt}}, record);
  EXPECT_EQ(record.earlier.at(gid(51)), row());
  EXPECT_EQ(record.levels.size(), 3u);
}

// `first` is the order before the change and `second` the order after it. The second call swaps
// the lanes back, and the record must keep what the first call gave it.
TEST(LayoutFollowUpRecord, TakesTheStackingOrderOfALoneStackChangeOnce) {
  namespace change = qm_core::edit::change;
  using qm_core::model::timeline::LaneKey;
  const std::vector<LaneKey> back{LaneKey{TrackKind::Titles, 0}, LaneKey{TrackKind::Titles, 1}};
  const std::vector<LaneKey> front{back[1], back[0]};
  qm_core::logic::LayoutFollowUp record;
  qm_core::logic::follow_up_record_changes({change::StackChanged{back, front}}, record);
  ASSERT_TRUE(record.stacking);
  EXPECT_EQ(record.stacking->first, back);
  EXPECT_EQ(record.stacking->second, front);
  qm_core::logic::follow_up_record_changes({change::StackChanged{front, back}}, record);
  EXPECT_EQ(record.stacking->second, front);

  // A stack change that comes with another change in the same list is not taken as a stacking
  // edit, so the pair stays empty.
  qm_core::logic::LayoutFollowUp mixed;
  qm_core::logic::follow_up_record_changes(
      {change::StackChanged{back, front}, change::ClipAdded{title(1, 0, 1), std::nullopt}}, mixed);
  EXPECT_FALSE(mixed.stacking);
}

// ---- through the command envelope ----

TEST(ClipGroupLayout, AppliedAsJsonCalls) {
  const Project p = card();
  const std::string g = '"' + gid(51).to_string() + '"';
  struct Case {
    std::string args;
    std::string refused;
    std::size_t changes;
  };
  // The null row gives 0 changes because level 51 has no layout to take off. In the refused row
  // the count is not read.
  const Case cases[] = {
      {R"({"group_id": )" + g + R"(, "layout": {"direction": "row", "gap": -20}})", "", 2},
      {R"({"group_id": )" + g + R"(, "layout": null})", "", 0},
      {R"({"group_id": )" + g + R"(, "layout": {"padding": 1001}})",
       "padding must be 0–1000 (got 1001)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto call = CommandCall::from_value(
        nlohmann::json::parse(R"({"command": "clip_group_layout", "args": )" + c.args + "}"));
    // The call must be built even for padding 1001. The range is checked when the command is
    // applied, not when the JSON is read.
    ASSERT_TRUE(call);
    const Result r = call->apply(p);
    EXPECT_EQ(refusal(r), c.refused);
    if (r) {
      EXPECT_EQ(r->size(), c.changes);
    }
  }
}

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// Gives group 50 a cutting layout and a mask, so turning the layout off changes two fields of each
// member and undo has both to bring back.
Project cutting() {
  Project p = card();
  for (Clip& c : p.timeline.clips)
    if (c.group) {
      c.group->set_layout(gid(50), row(true));
      c.group_masks = {mask_of(50)};
    }
  return p;
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. Rows hold functions rather than projects, so a project is built when its row is used.
const std::vector<Row>& rows() {
  static const std::vector<Row> list = {
      {"clip_group_layout", card,
       [] { return std::vector{command(ClipGroupLayout{gid(51), row()})}; }},
      {"clip_group_layout_off", cutting,
       [] { return std::vector{command(ClipGroupLayout{gid(50), std::nullopt})}; }},
  };
  return list;
}

QM_ROUND_TRIP_ROWS(GroupLayoutCommands, rows);

}  // namespace commands_group_layout_test
