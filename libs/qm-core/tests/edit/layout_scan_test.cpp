// Which groups a clip change sends to the card solver again, and the small ordering rules
// the group commands sort with.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "logic/group_layout.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "support/clip_fixtures.hpp"

namespace layout_scan_test {

using namespace qm_test::clips;
namespace logic = qm_core::logic;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::TextContent;

// Builds a text clip in a card group that has no layout of its own. The default ClipFlex is there
// so that the row that resets flex has something to take away, and the size of 40 differs from the
// 60 that the size rows write.
Clip card_text(int n, int group, float size = 40) {
  Clip c = title(n, 0, 4);
  TextContent t;
  t.text = "Words";
  t.size = size;
  c.content = qm_core::model::clip::ClipContent(t);
  c.flex = qm_core::model::flex::ClipFlex{};
  ClipGroup g;
  g.id = gid(group);
  g.name = "Card";
  c.group = g;
  return c;
}

TEST(LayoutScan, WhichChangesSendACardBackToItsSolver) {
  const Clip base = card_text(1, 5);
  // queued expects one entry in layout_groups, remeasured one in remeasure. A row can queue its
  // group without measuring again, but the one row that measures again also queues.
  struct Case {
    const char* name;
    std::function<void(Clip&)> edit;
    bool queued;
    bool remeasured;
  };
  const Case cases[] = {
      {"the same clip", [](Clip&) {}, false, false},
      {"a new group path", [](Clip& c) { c.group->parts.push_back({gid(9), "P", {}, false}); },
       true, false},
      {"a new text", [](Clip& c) { std::get<TextContent>(*c.content).text = "Other"; }, true,
       false},
      {"a new size alone is measured again",
       [](Clip& c) { std::get<TextContent>(*c.content).size = 60; }, true, true},
      {"a new size with a new box height was set by hand",
       [](Clip& c) {
         // The size goes to 60 just as in the row above; the height written along with it is the
         // only difference, and it turns both expectations off.
         std::get<TextContent>(*c.content).size = 60;
         c.transform.height = 0.5f;
       },
       false, false},
      {"new sizing", [](Clip& c) { c.sizing = qm_core::model::clip::LayerSizing{}; }, true, false},
      {"the layer leaves the card's layout", [](Clip& c) { c.flex.reset(); }, true, false},
      {"a moved layer", [](Clip& c) { c.transform.x = 0.3f; }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits its own copy of base and fills a fresh scan, so a count of one comes from
    // that edit alone.
    Clip after = base;
    c.edit(after);
    logic::LayoutScan scan;
    logic::scan_clip_change(scan, base, &after);
    EXPECT_EQ(scan.layout_groups.size(), c.queued ? 1u : 0u);
    EXPECT_EQ(scan.remeasure.size(), c.remeasured ? 1u : 0u);
  }

  // Removed members queue their group once; a clip outside any group queues nothing.
  logic::LayoutScan scan;
  // A null second clip stands for a removal. Clips 1 and 2 are both in group 5 and share one scan,
  // so the exact comparison below would fail if the second removal added gid(5) again.
  logic::scan_clip_change(scan, card_text(1, 5), nullptr);
  logic::scan_clip_change(scan, card_text(2, 5), nullptr);
  logic::scan_clip_change(scan, title(3, 0, 4), nullptr);
  EXPECT_EQ(scan.layout_groups, (std::vector<qm_core::GroupId>{gid(5)}));
  // A changed preset reference notes the group each time.
  Clip preset = base;
  preset.preset_ref = qm_core::model::clip::PresetRef{};
  // The same pair is scanned twice into one scan and leaves two entries, so preset_groups keeps
  // duplicates where layout_groups does not.
  logic::scan_clip_change(scan, base, &preset);
  logic::scan_clip_change(scan, base, &preset);
  EXPECT_EQ(scan.preset_groups.size(), 2u);
}

TEST(LayoutOrder, TextStackAndKeyOrders) {
  const auto a = qm_core::GroupId::parse("00000000-0000-0000-0000-00000000000a");
  const auto b = qm_core::GroupId::parse("00000000-0000-0000-0000-00000000000b");
  // The parsed ids are dereferenced from here on, so the test has to stop if either failed to
  // parse.
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(logic::by_text_order(*a, *b));
  EXPECT_FALSE(logic::by_text_order(*b, *a));
  // An id must not sort before itself, because the standard sorts need a strict order.
  EXPECT_FALSE(logic::by_text_order(*a, *a));

  const std::vector<qm_core::model::timeline::LaneKey> stack{{TrackKind::Titles, 0},
                                                             {TrackKind::Titles, 1}};
  Clip low = title(1, 0, 1), high = title(2, 0, 1), off = title(3, 0, 1);
  high.lane_index = 1;
  off.lane_index = 7;
  // highs also holds the lane 0 clip, so what puts it ahead of lows is its clip on lane 1. The
  // clip in offs is on lane 7, which the stack does not list, and it sorts last.
  const std::vector<const Clip*> lows{&low}, highs{&low, &high}, offs{&off};
  EXPECT_TRUE(logic::by_stack_height(stack, highs, lows));
  EXPECT_FALSE(logic::by_stack_height(stack, lows, highs));
  EXPECT_TRUE(logic::by_stack_height(stack, lows, offs));
  EXPECT_FALSE(logic::by_stack_height(stack, offs, lows));
  const std::vector<std::vector<const Clip*>> rows{lows, highs};
  EXPECT_TRUE(logic::by_stack_height_of_rows(stack, rows, 1, 0));
  // There are two rows, so index 9 is past the end. It is accepted on either side and sorts after
  // a real row.
  EXPECT_TRUE(logic::by_stack_height_of_rows(stack, rows, 0, 9));
  EXPECT_FALSE(logic::by_stack_height_of_rows(stack, rows, 9, 0));

  const std::vector<nlohmann::json> keys{{{"at", 1.0004}, {"value", true}},
                                         {{"at", 1}, {"value", false}},
                                         {{"at", 0.5}},
                                         {{"at", "soon"}, {"value", 3}},
                                         {{"at", 1.0}, {"value", true}}};
  EXPECT_TRUE(logic::code_key_order(keys, 1, 0)) << "off first at the same instant";
  EXPECT_FALSE(logic::code_key_order(keys, 0, 1));
  // By raw times key 4 at 1.0 would come before key 0 at 1.0004. Key 0 is expected first, so the
  // two times count as one instant, the values are equal, and the index decides.
  EXPECT_TRUE(logic::code_key_order(keys, 0, 4)) << "equal keys keep their order";
  EXPECT_TRUE(logic::code_key_order(keys, 3, 2)) << "an \"at\" that is no number is 0";
  EXPECT_TRUE(logic::code_key_order(keys, 2, 0));
}

TEST(LayoutScan, GroupFramesRecordLaidOutLevelsAsTheyWere) {
  Clip before = card_text(1, 5);
  before.group->layout = qm_core::model::clip::GroupLayout{};
  before.group->parts = {{gid(6), "Inner", qm_core::model::clip::GroupLayout{}, true},
                         {gid(7), "Plain", std::nullopt, false}};
  Clip after = before;
  // Only the after clip gets the gap of 9, which lets the check below tell which of the two clips
  // a frame was taken from.
  after.group->layout->gap = 9;
  logic::GroupFrames frames;
  logic::collect_group_frames(frames, &before, &after, 0);
  logic::collect_group_frames(frames, &before, &after, 0);
  // Two equal calls leave each id once, the outer group ahead of its sub-group. Group 7 has no
  // layout and is left out.
  EXPECT_EQ(frames.ids, (std::vector<qm_core::GroupId>{gid(5), gid(6)}));
  ASSERT_TRUE(frames.before.at(gid(5)));
  EXPECT_EQ(frames.before.at(gid(5))->layout->gap, 0);
  EXPECT_TRUE(frames.before.at(gid(6))->inner);
  logic::GroupFrames none;
  logic::collect_group_frames(none, nullptr, &after, 0);
  // With no earlier clip the group still gets an entry, since at() would throw without one, but
  // that entry is empty.
  EXPECT_EQ(none.before.at(gid(5)), std::nullopt);
  logic::collect_group_frames(none, &before, nullptr, 0);
  // Groups 5 and 6 were noted by the call before, so this one adds no ids.
  EXPECT_EQ(none.ids.size(), 2u);
}

TEST(LayoutFollowUpRecord, WhatAnEditTouched) {
  qm_core::model::clip::GroupLayout column, row;
  row.direction = qm_core::model::clip::LayoutDirection::row;
  Clip laid = title(1, 0, 4);
  ClipGroup g;
  g.id = gid(5);
  g.name = "G";
  g.layout = column;
  g.parts = {{gid(6), "Sub", row, false}, {gid(7), "Plain", std::nullopt, false}};
  laid.group = g;
  {
    SCOPED_TRACE("a clip added to a sub-group with a layout records the group and the sub-group");
    logic::LayoutFollowUp r;
    logic::follow_up_record_changes({qm_core::edit::change::ClipAdded{laid, std::nullopt}}, r);
    EXPECT_EQ(r.levels, (std::vector<qm_core::GroupId>{gid(5), gid(6)}));
    // An added clip has no state before the edit, so there is no earlier layout to keep.
    EXPECT_TRUE(r.earlier.empty());
  }
  {
    SCOPED_TRACE("a moved layer is kept as it was, with the layouts before the edit");
    Clip moved = laid;
    moved.transform.x = 0.4f;
    // The sub-group's gap changes together with the position, so this edit is more than a move.
    // The layout kept in earlier must show the old gap of 0, not 30.
    moved.group->parts[0].layout->gap = 30;
    logic::LayoutFollowUp r;
    logic::follow_up_record_changes({qm_core::edit::change::ClipChanged{laid, moved}}, r);
    EXPECT_EQ(r.levels.size(), 2u);
    EXPECT_EQ(r.earlier.at(gid(6))->gap, 0);
    EXPECT_TRUE(r.moved.empty()) << "its group record changed too";
    Clip only_moved = laid;
    only_moved.transform.y = 0.4f;
    // This goes into the same record as the edit above, which left moved empty, so the entry found
    // next comes from this change.
    logic::follow_up_record_changes({qm_core::edit::change::ClipChanged{laid, only_moved}}, r);
    ASSERT_TRUE(r.moved.contains(cid(1)));
    EXPECT_EQ(r.moved.at(cid(1)).transform.y, laid.transform.y);
    Clip resized = laid;
    resized.transform.x = 0.2f;
    resized.transform.width = 0.2f;
    logic::LayoutFollowUp s;
    logic::follow_up_record_changes({qm_core::edit::change::ClipChanged{laid, resized}}, s);
    EXPECT_TRUE(s.moved.empty()) << "a resize is not only a move";
  }
  {
    SCOPED_TRACE("a stacking edit alone carries its lists, once");
    const std::vector<qm_core::model::timeline::LaneKey> a{{TrackKind::Titles, 0}},
        b{{TrackKind::Titles, 1}};
    logic::LayoutFollowUp r;
    logic::follow_up_record_changes({qm_core::edit::change::StackChanged{a, b}}, r);
    logic::follow_up_record_changes({qm_core::edit::change::StackChanged{b, a}}, r);
    ASSERT_TRUE(r.stacking);
    // The second change runs from b back to a. If it replaced the first one, the list kept here
    // would be b.
    EXPECT_EQ(r.stacking->first, a);
  }
}

}  // namespace layout_scan_test
