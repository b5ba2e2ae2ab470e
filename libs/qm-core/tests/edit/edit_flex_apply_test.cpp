// Laying catalogue cards out on their clips: group settings copied onto the tree, boxes and
// text sizes written back, hand offsets kept, layers out of the line-up left alone, and a
// second solve of a solved card changing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qm/core/flex/apply.hpp"
#include "qm/core/flex/tree.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/rec/box.hpp"
#include "support/clip_fixtures.hpp"

namespace edit_flex_apply_test {

using namespace qm_test::clips;
namespace flex = qm_core::flex;
namespace mflex = qm_core::model::flex;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::FrameSize;
using qm_core::model::clip::GroupLayout;
using qm_core::model::clip::GroupPart;
using qm_core::model::clip::LayoutDirection;
using qm_core::model::clip::TextContent;

// The canvas in pixels. Positions and boxes on clips are fractions of it, so the tests multiply by
// W to compare pixels: 0.1 of the width is 192.
constexpr float W = 1920, H = 1080;

// A titles clip in group 1, tied to the tree by its slot number: the kid or frame with the same
// number places it. With words it becomes a text layer whose size, 40, is set both in its content
// and in its flex data; without words it carries no content and serves as a shape or a frame.
Clip member(int n, std::uint32_t slot, std::optional<std::string> words = std::nullopt) {
  Clip c = clip(n, TrackKind::Titles, 0, 4, qm_core::model::clip::ClipKind::Title,
                static_cast<std::uint16_t>(n));
  mflex::ClipFlex f;
  f.slot = slot;
  if (words) {
    TextContent t;
    t.text = *words;
    t.size = 40;
    t.weight = 400;
    c.content = qm_core::model::clip::ClipContent(t);
    f.size = 40;
  }
  c.flex = f;
  ClipGroup g;
  g.id = gid(1);
  g.name = "Card";
  c.group = g;
  return c;
}

// Slots 1 and 2 are texts and slot 3 is a box of 100 by 60. Slot 4 is the node's frame: it is not
// among the kids and takes the size of the whole card.
mflex::FlexLayout card_tree() {
  mflex::FlexNode n;
  n.gap = 10;
  n.pad = {20, 20, 20, 20};
  n.frame = 4;
  n.kids.emplace_back(mflex::kid::Text{1, 2, std::nullopt});
  n.kids.emplace_back(mflex::kid::Text{2, 1, std::nullopt});
  n.kids.emplace_back(mflex::kid::Fixed{3, 100, 60});
  mflex::FlexRoot root;
  root.node = std::move(n);
  root.at = {0.1f, 0.1f};
  root.room = {0, 0, 1, 1};
  return mflex::FlexLayout{{root}};
}

// Each clip sits at its slot number less one, so `clips[2]` is the fixed box and `clips[3]` the
// frame. The tests below index by that.
std::vector<Clip> card() {
  return {member(1, 1, "A title that runs on"), member(2, 2, "Small print"), member(3, 3),
          member(4, 4)};
}

TEST(FlexTree, KidsHoldingTextAtAnyDepth) {
  using mflex::FlexKid;
  using mflex::FlexNode;
  namespace kid = mflex::kid;
  FlexNode deep;
  deep.kids = {kid::Fixed{1, 5, 5}, kid::Text{2, 1, std::nullopt}};
  FlexNode outer;
  outer.kids = {FlexKid{qm_core::rec::Box<FlexNode>{deep}}};
  const std::vector<FlexKid> kids = {kid::Fixed{3, 1, 1}, kid::Text{4, 1, std::nullopt},
                                     FlexKid{qm_core::rec::Box<FlexNode>{outer}},
                                     FlexKid{qm_core::rec::Box<FlexNode>{FlexNode{}}},
                                     kid::Text{5, 1, std::nullopt}};
  std::vector<const FlexKid*> refs;
  for (const FlexKid& k : kids) refs.push_back(&k);
  // The results are indices into the full list, also when only a part of it is searched. Item 2
  // counts because a text lies two nodes deep in it, while the empty node at 3 doesn't.
  EXPECT_EQ(flex::kids_holding_text(refs, 0, refs.size()), (std::vector<std::size_t>{1, 2, 4}));
  // The range runs up to but not including its end. A reversed range gives nothing, and an end
  // past the list, such as 99 for five kids, is cut to its length.
  EXPECT_EQ(flex::kids_holding_text(refs, 2, 4), (std::vector<std::size_t>{2}));
  EXPECT_TRUE(flex::kids_holding_text(refs, 4, 2).empty());
  EXPECT_EQ(flex::kids_holding_text(refs, 3, 99), (std::vector<std::size_t>{4}));
}

TEST(FlexTree, KidsInsideASetOfLayers) {
  using mflex::FlexKid;
  using mflex::FlexNode;
  namespace kid = mflex::kid;
  FlexNode pair;
  pair.frame = 9;  // a frame is no member
  pair.kids = {kid::Fixed{1, 5, 5}, kid::Text{2, 1, std::nullopt}};
  FlexNode outer;
  outer.kids = {FlexKid{qm_core::rec::Box<FlexNode>{pair}}, kid::Fixed{2, 1, 1}};
  const std::vector<FlexKid> kids = {
      kid::Fixed{1, 1, 1}, FlexKid{qm_core::rec::Box<FlexNode>{outer}},
      kid::Text{5, 1, std::nullopt}, FlexKid{qm_core::rec::Box<FlexNode>{FlexNode{}}}};
  // Both lists hold pointers into `kids`, so the comparisons below check which kids were chosen
  // and in what order, not merely equal contents.
  const auto split = [&](const flex::SlotSet& set) {
    const auto by = flex::kids_inside_slots(kids, set);
    return std::pair{by.inside, by.rest};
  };
  using Refs = std::vector<const FlexKid*>;
  // A node is inside only if the set holds each slot below it: `kids[1]` holds 1 and 2, so {1, 5}
  // leaves it out. Its frame, 9, isn't asked for. The empty node has no slot that could be missing
  // and counts as inside even for the empty set.
  EXPECT_EQ(split({1, 2, 5}), (std::pair{Refs{&kids[0], &kids[1], &kids[2], &kids[3]}, Refs{}}));
  EXPECT_EQ(split({1, 5}), (std::pair{Refs{&kids[0], &kids[2], &kids[3]}, Refs{&kids[1]}}));
  EXPECT_EQ(split({2}), (std::pair{Refs{&kids[3]}, Refs{&kids[0], &kids[1], &kids[2]}}));
  EXPECT_EQ(split({}), (std::pair{Refs{&kids[3]}, Refs{&kids[0], &kids[1], &kids[2]}}));
}

TEST(FlexApply, ASolvedCardSolvedAgainChangesNothing) {
  for (auto settings : {std::optional<GroupLayout>{}, std::optional<GroupLayout>{[] {
                          GroupLayout l;
                          l.direction = LayoutDirection::row;
                          l.gap = 16;
                          l.padding = 24;
                          l.width = 700;
                          return l;
                        }()}}) {
    SCOPED_TRACE(settings ? "with group settings" : "as designed");
    std::vector<Clip> clips = card();
    // Each clip carries its own copy of the group, so a group setting has to be written to every
    // member.
    for (Clip& c : clips) c.group->layout = settings;
    mflex::FlexLayout tree = card_tree();
    flex::apply_clip_layouts(clips, tree, {}, W, H);
    const std::vector<Clip> once = clips;
    const mflex::FlexLayout solved = tree;
    flex::apply_clip_layouts(clips, tree, {}, W, H);
    // Compared exactly, without a tolerance. The solve writes its results into the clips and tree
    // that it reads the next time, so even a tiny difference could add up over repeated solves.
    EXPECT_EQ(tree, solved);
    for (std::size_t i = 0; i < clips.size(); ++i) EXPECT_TRUE(clips[i] == once[i]) << i;
    // The frame's layer covers the whole card, the title sits inside its padding. A set width
    // holds the card at its layers' top left corner (all at 0 before the first solve).
    const auto& frame = once[3].flex->rect;
    const auto& title = once[0].flex->rect;
    EXPECT_NEAR(frame[0] * W, settings ? 0 : 192, 0.01);
    EXPECT_NEAR((title[0] - frame[0]) * W, settings ? 24 : 20, 0.01);
  }
}

TEST(FlexApply, HandOffsetsStayAndLayersOutOfTheLineUpAreLeftAlone) {
  std::vector<Clip> clips = card();
  mflex::FlexLayout tree = card_tree();
  flex::apply_clip_layouts(clips, tree, {}, W, H);
  // The fixed layer dragged 20 px right of its slot; then its slot doubles in width.
  clips[2].transform.x += 20 / W;
  // A drag shows in two places, the transform and the layer's own box. Both are moved here by the
  // same fraction of the canvas, 20 / 1920, while `rect` keeps the place the layout gave.
  clips[2].flex->own[0] += 20 / W;
  const float slot_x = clips[2].flex->rect[0];
  std::get<mflex::kid::Fixed>(tree.roots[0].node.kids[2]).w = 200;
  Clip out_of_line = member(5, 5);
  out_of_line.sizing = qm_core::model::clip::LayerSizing{};
  out_of_line.sizing->absolute = true;
  out_of_line.transform.x = 0.7f;
  clips.push_back(out_of_line);
  // The layer does get a slot in the tree, so it is its `absolute` flag that keeps the solve off
  // it and not a missing kid.
  tree.roots[0].node.kids.emplace_back(mflex::kid::Fixed{5, 50, 50});
  flex::apply_clip_layouts(clips, tree, {}, W, H);
  const Clip& shape = clips[2];
  // The offset is kept in proportion to the slot: 20 px on a width of 100 is a fifth, and a fifth
  // of the new width of 200 is 40 px.
  EXPECT_NEAR((shape.flex->own[0] - shape.flex->rect[0]) * W, 40, 0.01);
  EXPECT_NEAR(shape.flex->rect[0], slot_x, 1e-6);
  EXPECT_TRUE(clips[4] == out_of_line);
}

TEST(FlexApply, GroupSettingsOnTheTree) {
  {
    SCOPED_TRACE("sides of an axis move together, only when the setting differs");
    mflex::FlexNode n;
    n.pad = {0, 24, 0, 30};
    GroupLayout l;
    l.padding = 24;
    l.padding_y = 0;
    flex::apply_group_layout(n, l);
    // The second and fourth values form one axis. The setting of 24 equals the one but not the
    // other, so both become 24. In the next step 30 agrees with the fourth value, and the pair
    // stays at 24 and 30.
    EXPECT_EQ(n.pad, (std::array<float, 4>{0, 24, 0, 24}));
    n.pad = {0, 24, 0, 30};
    l.padding = 30;
    flex::apply_group_layout(n, l);
    EXPECT_EQ(n.pad, (std::array<float, 4>{0, 24, 0, 30}));
    // Values for the single sides win over `padding` and `padding_y`, which are both still set.
    l.padding_sides = std::array<std::int32_t, 4>{1, 2, 3, 4};
    flex::apply_group_layout(n, l);
    EXPECT_EQ(n.pad, (std::array<float, 4>{1, 2, 3, 4}));
  }
  {
    SCOPED_TRACE("a part holding two of a row's four layers gets a node of its own, once");
    mflex::FlexNode row;
    row.row = true;
    for (std::uint32_t s = 1; s <= 4; ++s) row.kids.emplace_back(mflex::kid::Fixed{s, 40, 40});
    mflex::FlexRoot root;
    root.node = row;
    root.room = {0, 0, 1, 1};
    mflex::FlexLayout tree{{root}};
    std::vector<Clip> clips{member(1, 1), member(2, 2), member(3, 3), member(4, 4)};
    GroupLayout part;
    part.gap = 7;
    // Clips 1 and 2 sit in slots 2 and 3, neighbours in the row. Wrapping them turns four kids
    // into three: slot 1, the new node, slot 4.
    for (int i : {1, 2})
      clips[static_cast<std::size_t>(i)].group->parts = {GroupPart{gid(9), "Pair", part, false}};
    flex::apply_group_layouts(clips, tree, {}, W, H);
    const auto& kids = tree.roots[0].node.kids;
    ASSERT_EQ(kids.size(), 3u);
    const auto* made = std::get_if<qm_core::rec::Box<mflex::FlexNode>>(&kids[1]);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ((*made)->kids.size(), 2u);
    EXPECT_EQ((*made)->gap, 7);
    const mflex::FlexLayout first = tree;
    flex::apply_group_layouts(clips, tree, {}, W, H);
    // The second run has to recognise the node it made. Otherwise each run would wrap the pair
    // once more.
    EXPECT_EQ(tree, first);
    // Skipped ids are neither applied nor ordered.
    mflex::FlexLayout untouched{{root}};
    const std::vector<qm_core::GroupId> skip{gid(9)};
    flex::apply_group_layouts(clips, untouched, skip, W, H);
    EXPECT_EQ(untouched.roots[0].node.kids.size(), 4u);
  }
  {
    SCOPED_TRACE("safe_area holds the whole card 75.6 px inside the canvas");
    std::vector<Clip> clips = card();
    GroupLayout l;
    l.frame = FrameSize::safe_area;
    for (Clip& c : clips) c.group->layout = l;
    mflex::FlexLayout tree = card_tree();
    flex::apply_group_layouts(clips, tree, {}, W, H);
    const auto& room = tree.roots[0].room;
    // 75.6 px is 0.07 of the height of 1080. The same distance in pixels is used across, where it
    // is 75.6 / 1920 = 0.039375. `room` holds left, top, right and bottom edges, so the far ones
    // are 1 less these values.
    EXPECT_NEAR(room[0], 0.039375, 1e-6);
    EXPECT_NEAR(room[1], 0.07, 1e-6);
    EXPECT_NEAR(room[2], 0.960625, 1e-6);
    EXPECT_NEAR(room[3], 0.93, 1e-6);
    // The card's width becomes what lies between the two margins: 1920 - 2 × 75.6 = 1768.8 px.
    EXPECT_NEAR(*tree.roots[0].node.w, W - 151.2f, 0.01);
  }
}

TEST(FlexApply, ACutTextShowsItsLinesAndRoomGivesThemBack) {
  std::vector<Clip> clips{member(1, 1, "one two three four five six seven eight nine ten")};
  mflex::FlexNode n;
  n.kids.emplace_back(mflex::kid::Text{1, 1, std::nullopt});
  // Far too narrow for ten words at size 40, so the text has to be cut, and the solve writes the
  // number of lines that show into the content.
  n.set_w = 120;
  mflex::FlexRoot root;
  root.node = n;
  root.room = {0, 0, 1, 1};
  clips[0].sizing = qm_core::model::clip::LayerSizing{};
  clips[0].sizing->long_words = qm_core::model::clip::LongWords::cut;
  clips[0].sizing->width = qm_core::model::clip::LayerSize::hug;
  mflex::FlexLayout tree{{root}};
  flex::apply_clip_layouts(clips, tree, {}, W, H);
  const auto& text = std::get<TextContent>(*clips[0].content);
  EXPECT_TRUE(clips[0].flex->truncated);
  EXPECT_EQ(text.max_lines, std::optional<std::uint16_t>(1));
  tree.roots[0].node.set_w = 1500;
  flex::apply_clip_layouts(clips, tree, {}, W, H);
  EXPECT_FALSE(clips[0].flex->truncated);
  // The limit of 1 was written by the solve itself, so it has to be taken back once 1500 px give
  // room again. Left in place, it would look like a limit someone had set. The content is fetched
  // anew, as the solve may have replaced it.
  EXPECT_EQ(std::get<TextContent>(*clips[0].content).max_lines, std::nullopt);
  // No blocks: nothing moves.
  const std::vector<Clip> before = clips;
  mflex::FlexLayout none;
  flex::apply_clip_layouts(clips, none, {}, W, H);
  EXPECT_TRUE(clips[0] == before[0]);
}

}  // namespace edit_flex_apply_test
