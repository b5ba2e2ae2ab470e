// Group auto layout: the solver of one level (members, layers, reading order, frame rectangle,
// room, text sizes, wrapping) and the pass over levels (deepest first, write-back of positions
// and keys, masks, catalogue cards left to their solver, fixed points).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "logic/group_layout.hpp"
#include "qm/core/flex/measure.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "support/clip_fixtures.hpp"
#include "yoga/oracle_trees.hpp"

namespace layout_group_test {

using namespace qm_test::clips;
namespace logic = qm_core::logic;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::FrameSize;
using qm_core::model::clip::GroupLayout;
using qm_core::model::clip::GroupPart;
using qm_core::model::clip::LayoutDirection;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::ShapeKind;
using qm_core::model::clip::TextContent;

constexpr float W = 1920, H = 1080;

// Places and sizes are given in px and stored as fractions of the canvas. The default is an
// ellipse because a rectangle round the other layers would be taken for the level's frame.
Clip shape(int n, std::uint16_t lane, float x, float y, float w, float h,
           ShapeKind kind = ShapeKind::ellipse, double start = 0, double length = 4) {
  Clip c = clip(n, TrackKind::Shapes, start, length, qm_core::model::clip::ClipKind::Shape, lane);
  ShapeContent s;
  s.shape = kind;
  c.content = qm_core::model::clip::ClipContent(s);
  c.transform = {};
  c.transform.x = x / W;
  c.transform.y = y / H;
  c.transform.width = w / W;
  c.transform.height = h / H;
  return c;
}

// Starts as a shape for the placing and then changes kind, track and content together. The lane
// number stays but now counts on the Titles track.
Clip words(int n, std::uint16_t lane, float x, float y, float w, float h, std::string text) {
  Clip c = shape(n, lane, x, y, w, h);
  c.kind = qm_core::model::clip::ClipKind::Title;
  c.track = TrackKind::Titles;
  TextContent t;
  t.text = std::move(text);
  t.size = 40;
  t.weight = 400;
  c.content = qm_core::model::clip::ClipContent(t);
  return c;
}

// Each clip carries its own copy of the level's layout, so a test that changes the layout later
// has to build the clips again or update each copy. Parts are added as ordinary, not inner,
// sub-groups.
Clip in_level(Clip c, const GroupLayout& layout,
              std::vector<std::pair<int, GroupLayout>> parts = {}) {
  ClipGroup g;
  g.id = gid(1);
  g.name = "Group";
  g.layout = layout;
  for (auto& [id, l] : parts) g.parts.push_back(GroupPart{gid(id), "Part", l, false});
  c.group = std::move(g);
  return c;
}

GroupLayout line(LayoutDirection d, int gap = 10, int padding = 0) {
  GroupLayout l;
  l.direction = d;
  l.gap = gap;
  l.padding = padding;
  return l;
}

const auto row = LayoutDirection::row;
const auto column = LayoutDirection::column;

// Boxes in px of the placements.
std::array<float, 4> px(const logic::Placements& p, int n) {
  // Placements hold x, y, width and height as fractions of the canvas. The level's frame is
  // different: it is in px and holds left, top, right and bottom.
  const auto& b = p.at(cid(n));
  return {b[0] * W, b[1] * H, b[2] * W, b[3] * H};
}

struct Solved {
  std::optional<logic::LayoutBox> frame;
  logic::Placements out;
};

// The layout is passed as both the new and the earlier one, and there are no stacking lists, so
// the solver sees a level where nothing was edited.
Solved solve(const std::vector<Clip>& clips, const GroupLayout& l) {
  Solved s;
  s.frame = logic::layout_group(clips, clips, gid(1), W, H, l, l, nullptr, s.out, {});
  return s;
}

void expect_box(const std::array<float, 4>& got, const std::array<float, 4>& want) {
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 0.01) << i;
}

TEST(GroupLayoutSolve, LineOffsetsShareWhatEachLineLeavesOfTheLength) {
  using qm_core::model::clip::LayoutAlign;
  // Two lines: members 0 and 1 (40 + 60) on line 0, member 2 (30) on line 1; gap 10.
  const std::vector<std::size_t> lines{0, 0, 1};
  const std::vector<float> sizes{40, 60, 30};
  struct Case {
    std::optional<float> length;
    LayoutAlign align;
    std::vector<float> offsets;
  };
  const Case cases[] = {
      {200.0f, LayoutAlign::start, {0, 0, 0}},
      {200.0f, LayoutAlign::center, {45, 85, 100}},  // (200 - 110) / 2, (200 - 30) / 2, empty line
      {200.0f, LayoutAlign::end, {90, 170, 200}},
      {100.0f, LayoutAlign::end, {0, 70, 100}},  // an overfull line starts at 0
      {std::nullopt, LayoutAlign::end, {0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(logic::group_line_offsets(3, lines, sizes, 10, c.length, c.align), c.offsets)
        << c.length.value_or(-1) << " " << static_cast<int>(c.align);
  // The lists pair up to the shorter one: the third size has no line number.
  const std::vector<std::size_t> two{0, 1};
  EXPECT_EQ(logic::group_line_offsets(2, two, sizes, 10, 100.0f, LayoutAlign::end),
            (std::vector<float>{60, 40}));
}

TEST(GroupLayoutSolve, ABoxCoversTheOthersGiveOrTakeOneUnit) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  // The others: two boxes whose union is 100..300 across and 50..250 down.
  const logic::LayoutBox a{100, 50, 200, 150};
  const logic::LayoutBox b{150, 100, 300, 250};
  // A positive d pulls each edge of the union inwards and a negative one pushes it out. The limit
  // is one unit and includes it: 1 still covers, 1.5 doesn't.
  const auto shrunk_by = [](float d) {
    return logic::LayoutBox{100 + d, 50 + d, 300 - d, 250 - d};
  };
  struct Case {
    std::vector<logic::LayoutBox> boxes;
    std::size_t index;
    bool covers;
  };
  // Box a ends at 200 and b reaches 300, so a doesn't cover it. An index past the end names no box
  // and covers nothing.
  const Case cases[] = {
      {{a}, 0, false},  // no other box
      {{shrunk_by(0.5f), a, b}, 0, true},
      {{a, shrunk_by(-3), b}, 1, true},
      {{a, b, shrunk_by(1.5f)}, 2, false},
      {{shrunk_by(1), a, b}, 0, true},  // exactly one unit in
      {{a, b}, 0, false},
      {{shrunk_by(0.5f), a, logic::LayoutBox{nan, nan, nan, nan}, b}, 0, true},  // NaN gives way
      {{a, b}, 5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(logic::group_box_covers_others(c.boxes, c.index), c.covers)
        << c.boxes.size() << " boxes, index " << c.index;
}

TEST(GroupLayoutSolve, LayersReadingOrderAndTheFrame) {
  const GroupLayout r = line(row);
  {
    SCOPED_TRACE("a lone rectangle is an ordinary layer: a frame needs something to hold");
    const auto s = solve({in_level(shape(1, 0, 100, 100, 50, 50, ShapeKind::rectangle), r)}, r);
    ASSERT_TRUE(s.frame);
    // The layer's box is given as left, top, width and height, the frame below it by its edges, so
    // 50 wide from 100 reads as 50 here and 150 there.
    expect_box(px(s.out, 1), {100, 100, 50, 50});
    expect_box(*s.frame, {100, 100, 150, 150});
  }
  {
    SCOPED_TRACE("only sound: no frame, nothing placed");
    Clip music = in_level(clip(1, TrackKind::Music, 0, 4), r);
    const auto s = solve({music}, r);
    EXPECT_FALSE(s.frame);
    EXPECT_TRUE(s.out.empty());
  }
  {
    SCOPED_TRACE("clips one after the other on a lane are one layer; overlapping ones are two");
    // Clips 1 and 2 meet at 2 s without overlapping, so lane 0 is one layer. Clips 3 and 4 on lane
    // 1 overlap from 1 s to 4 s and are two.
    const auto s = solve({in_level(shape(1, 0, 100, 100, 50, 50, ShapeKind::ellipse, 0, 2), r),
                          in_level(shape(2, 0, 300, 100, 50, 50, ShapeKind::ellipse, 2, 2), r),
                          in_level(shape(3, 1, 500, 100, 40, 40, ShapeKind::ellipse, 0, 4), r),
                          in_level(shape(4, 1, 600, 100, 40, 40, ShapeKind::ellipse, 1, 4), r)},
                         r);
    // Lane 0 spans 100–350 as one layer and keeps its shape; clips 3 and 4 follow it.
    EXPECT_NEAR(px(s.out, 1)[0], 100, 0.01);
    EXPECT_NEAR(px(s.out, 2)[0], 300, 0.01);
    // The lane 0 layer ends at 350, and the gap of 10 puts clip 3 at 360. Its width of 40 and
    // another gap put clip 4 at 410.
    EXPECT_NEAR(px(s.out, 3)[0], 360, 0.01);
    EXPECT_NEAR(px(s.out, 4)[0], 410, 0.01);
  }
  {
    SCOPED_TRACE("a row on two visual lines reads the top line first, left to right");
    // Clip 3 lies 10 px lower than clip 1 but still counts as being on its line, and it stands
    // further left, so the order is 3, 1, 2. Sorting by y alone would put clip 1 first.
    const auto s = solve(
        {in_level(shape(1, 0, 400, 100, 50, 50), r), in_level(shape(2, 1, 100, 300, 50, 50), r),
         in_level(shape(3, 2, 200, 110, 50, 50), r)},
        r);
    EXPECT_NEAR(px(s.out, 3)[0], 100, 0.01);
    EXPECT_NEAR(px(s.out, 1)[0], 160, 0.01);
    EXPECT_NEAR(px(s.out, 2)[0], 220, 0.01);
  }
  {
    SCOPED_TRACE("a rectangle round the others is the frame and takes the frame's box");
    GroupLayout padded = line(column, 8, 12);
    const auto s = solve({in_level(shape(1, 0, 50, 50, 400, 400, ShapeKind::rectangle), padded),
                          in_level(shape(2, 1, 100, 100, 80, 30), padded),
                          in_level(shape(3, 2, 120, 200, 60, 20), padded)},
                         padded);
    // The content starts 12 px inside the rectangle's corner at 50. The second layer follows at 62
    // + 30 + 8 = 100.
    expect_box(px(s.out, 2), {62, 62, 80, 30});
    expect_box(px(s.out, 3), {62, 100, 60, 20});
    // The rectangle shrinks from 400 px to what it holds: 12 + 80 + 12 = 104 wide and 12 + 30 + 8
    // + 20 + 12 = 82 high. It takes no place in the column itself.
    expect_box(px(s.out, 1), {50, 50, 104, 82});
  }
}

TEST(GroupLayoutSolve, RoomWrappingAndSpreading) {
  {
    SCOPED_TRACE("safe_area insets the frame by 0.07 of the short side: 75.6 px");
    GroupLayout l = line(column);
    l.frame = FrameSize::safe_area;
    const auto s = solve({in_level(shape(1, 0, 500, 500, 50, 50), l)}, l);
    // The frame depends on the canvas alone, not on where the layer was, and the layer moves from
    // 500 to its corner.
    expect_box(*s.frame, {75.6f, 75.6f, W - 75.6f, H - 75.6f});
    expect_box(px(s.out, 1), {75.6f, 75.6f, 50, 50});
  }
  {
    SCOPED_TRACE("with wrap, a layer wider than the room starts a line of its own and overflows");
    GroupLayout l = line(row, 10);
    l.wrap = true;
    l.width = 200;
    const auto s = solve(
        {in_level(shape(1, 0, 100, 100, 120, 20), l), in_level(shape(2, 1, 300, 100, 300, 30), l),
         in_level(shape(3, 2, 700, 100, 50, 20), l)},
        l);
    expect_box(px(s.out, 1), {100, 100, 120, 20});
    // 120 + 10 + 300 doesn't fit into 200, so the second layer goes to a new line at 100 + 20 + 10
    // = 130 and keeps its width of 300. The next line starts at 130 + 30 + 10 = 170.
    expect_box(px(s.out, 2), {100, 130, 300, 30});
    expect_box(px(s.out, 3), {100, 170, 50, 20});
  }
  {
    SCOPED_TRACE("between with one layer keeps it at the start");
    GroupLayout l = line(row, 10);
    l.between = true;
    l.width = 400;
    // The end alignment would put the layer at 100 + 400 - 120 = 380. Spreading takes its place,
    // and a single layer has no other to be spread from.
    l.justify = qm_core::model::clip::LayoutAlign::end;
    const auto s = solve({in_level(shape(1, 0, 100, 100, 120, 20), l)}, l);
    expect_box(px(s.out, 1), {100, 100, 120, 20});
  }
}

TEST(GroupLayoutSolve, StackingEditsReorderTheLineAndAbsoluteLayersFollowTheFrame) {
  const GroupLayout r = line(row, 10);
  const std::vector<Clip> clips{in_level(shape(1, 0, 100, 100, 50, 50), r),
                                in_level(shape(2, 1, 160, 100, 50, 50), r)};
  using qm_core::model::timeline::LaneKey;
  // These orders run from back to front, so the lane named last is the one in front.
  const std::vector<LaneKey> lane1_front{{TrackKind::Shapes, 0}, {TrackKind::Shapes, 1}};
  const std::vector<LaneKey> lane0_front{{TrackKind::Shapes, 1}, {TrackKind::Shapes, 0}};
  {
    SCOPED_TRACE("moving a layer in front moves it first in the line");
    // The first list is the order before the edit and the second the order after it. The line
    // follows the new order with the front layer first.
    const logic::StackLists lists{lane1_front, lane0_front};
    logic::Placements out;
    logic::layout_group(clips, clips, gid(1), W, H, r, r, &lists, out, {});
    EXPECT_NEAR(px(out, 1)[0], 100, 0.01);
    EXPECT_NEAR(px(out, 2)[0], 160, 0.01);
    const logic::StackLists back{lane0_front, lane1_front};
    // The solver writes into the map it is given, so it is emptied to keep the first run's boxes
    // from being mistaken for results of the second.
    out.clear();
    logic::layout_group(clips, clips, gid(1), W, H, r, r, &back, out, {});
    EXPECT_NEAR(px(out, 2)[0], 100, 0.01);
    EXPECT_NEAR(px(out, 1)[0], 160, 0.01);
  }
  {
    SCOPED_TRACE("more padding moves the frame's corner out, and the absolute badge with it");
    GroupLayout padded = r;
    padded.padding = 20;
    std::vector<Clip> with_badge = clips;
    Clip badge = in_level(shape(3, 2, 90, 90, 10, 10), padded);
    badge.sizing = qm_core::model::clip::LayerSizing{};
    // An absolute layer takes no place in the line. It keeps its distance from the frame's corner
    // instead.
    badge.sizing->absolute = true;
    with_badge.push_back(badge);
    for (Clip& c : with_badge) c.group->layout = padded;
    logic::Placements out;
    const auto frame =
        logic::layout_group(with_badge, with_badge, gid(1), W, H, padded, r, nullptr, out, {});
    ASSERT_TRUE(frame);
    EXPECT_NEAR((*frame)[0], 80, 0.01);
    EXPECT_NEAR(px(out, 3)[0], 70, 0.01);
    EXPECT_NEAR(px(out, 3)[1], 70, 0.01);
  }
}

// Measures with the line height of 1.2 that the expected heights rest on, so the tests compare
// with the measured words and not with widths written down for one font.
float one_line(const TextContent& t) {
  qm_core::flex::measure::TextRun run;
  run.text = t.text;
  run.size = t.size;
  run.weight = t.weight;
  run.line_height = 1.2f;
  return qm_core::flex::measure::measure_text(run, false, 0).width;
}

TEST(GroupLayoutSolve, TextLayersHugTheirWordsAndGiveWayInANarrowRow) {
  GroupLayout l = line(row, 10);
  // 2000 px is more than the two texts need, so neither has to give way and both keep their full
  // words on one line.
  l.width = 2000;
  const Clip a = in_level(words(1, 0, 100, 100, 300, 60, "Alpha beta gamma"), l);
  const Clip b = in_level(words(2, 1, 500, 100, 300, 60, "Delta epsilon zeta"), l);
  const float wa = one_line(std::get<TextContent>(*a.content));
  const float wb = one_line(std::get<TextContent>(*b.content));
  const auto wide = solve({a, b}, l);
  // A text without sizing in a frame of set size hugs: its measured line plus 2 px.
  EXPECT_NEAR(px(wide.out, 1)[2], wa + 2, 0.01);
  // One line of size 40 at 1.2 is 48 px high. The stored height of 60 isn't used.
  EXPECT_NEAR(px(wide.out, 1)[3], 48, 0.01);

  // Half of what the two texts measure is too little for both. The clips are built again below
  // because each holds its own copy of the layout.
  l.width = static_cast<std::int32_t>((wa + wb) / 2);
  const Clip na = in_level(words(1, 0, 100, 100, 300, 60, "Alpha beta gamma"), l);
  const Clip nb = in_level(words(2, 1, 500, 100, 300, 60, "Delta epsilon zeta"), l);
  const auto narrow = solve({na, nb}, l);
  // The two share what the row has: narrower than their words, so they take more lines.
  EXPECT_NEAR(px(narrow.out, 1)[2] + px(narrow.out, 2)[2] + 10, *l.width, 0.05);
  EXPECT_GT(px(narrow.out, 1)[3], 48);
  EXPECT_GT(px(narrow.out, 2)[3], 48);
}

TEST(GroupLayoutSolve, TheBoxOfAWordsClipIsEstimatedFromItsCharacters) {
  GroupLayout hug = line(row);
  Clip t = words(1, 0, 0, 0, 1920, 1080, "ten chars!");
  std::get<TextContent>(*t.content).size = 100;
  const auto box = logic::clip_box_estimate(t, hug, W, H);
  // Ten characters at size 100 come to 560 px, that is 0.56 of the size for each, and one line is
  // 100 * 1.2 = 120 high. Both are smaller than the full-canvas transform, so the estimate counts.
  EXPECT_NEAR(box[2] - box[0], 560, 0.01);
  EXPECT_NEAR(box[3] - box[1], 120, 0.01);
  // The transform's width is the upper limit: 300 is less than the estimated 560, so the box is
  // 300 wide.
  t.transform.width = 300 / W;
  const auto narrow = logic::clip_box_estimate(t, hug, W, H);
  EXPECT_NEAR(narrow[2] - narrow[0], 300, 0.01);
  // Keys at mid-clip move the box; a sized layer keeps its transform box.
  t.keyframes.push_back(key(qm_core::model::animation::AnimProp::X, 1000, 0.5f));
  t.sizing = qm_core::model::clip::LayerSizing{};
  const auto keyed = logic::clip_box_estimate(t, hug, W, H);
  // The clip lasts 4 s, so at its middle the key of 1 s is in force and x is 0.5 of 1920. The
  // width is the transform's 300, as the clip now has sizing.
  EXPECT_NEAR(keyed[0], 960, 0.01);
  EXPECT_NEAR(keyed[2] - keyed[0], 300, 0.01);
}

std::vector<logic::LevelEntry> levels_of(const GroupLayout& l) { return {{gid(1), l}}; }

// An empty result means that nothing had to change, and p then comes back as it is. A caller that
// must tell the two apart passes changes to get the list itself.
qm_core::model::project::Project applied_pass(
    const qm_core::model::project::Project& p, std::vector<logic::LevelEntry> levels,
    std::optional<qm_core::edit::ChangeList>* changes = nullptr) {
  auto list = logic::layout_groups(p, levels, logic::LayoutFollowUp{}, nullptr);
  if (changes) *changes = list;
  return list ? applied(p, *list) : p;
}

TEST(GroupLayoutPass, SubGroupsFirstThenTheirGroupInOnePass) {
  const GroupLayout outer = line(row, 20, 0);
  const GroupLayout inner = line(column, 5, 10);
  const auto sub = [&](Clip c) { return in_level(std::move(c), outer, {{2, inner}}); };
  const auto p = project({sub(shape(1, 0, 500, 100, 600, 600, ShapeKind::rectangle)),
                          sub(shape(2, 1, 520, 120, 40, 30)), sub(shape(3, 2, 520, 300, 60, 20)),
                          in_level(shape(4, 3, 100, 100, 80, 80), outer)});
  // The outer level is named first in the list, yet the sub-group has to be solved before it: the
  // row needs the sub-group's new width and height to place it.
  const auto q = applied_pass(p, {{gid(1), outer}, {gid(2), inner}});
  // The sub-group hugs its two layers with padding 10 (80 × 75) and follows the first layer.
  const auto& frame = find(q, cid(1)).transform;
  // Clip 4 stands first in the row, from 100 to 180, and the gap of 20 puts the sub-group at 200.
  // Its rectangle was 600 px wide and is now 10 + 60 + 10 = 80.
  EXPECT_NEAR(frame.x * W, 200, 0.01);
  EXPECT_NEAR(frame.width * W, 80, 0.01);
  EXPECT_NEAR(frame.height * H, 75, 0.01);
  EXPECT_NEAR(find(q, cid(2)).transform.x * W, 210, 0.01);
  // Top 100, padding 10, the first layer's 30 and the gap of 5 add up to 145.
  EXPECT_NEAR(find(q, cid(3)).transform.y * H, 145, 0.01);
}

TEST(GroupLayoutPass, KeysMasksCardsAndLanes) {
  GroupLayout l = line(row, 10);
  // A clipping level writes a mask of its frame onto each member, which is checked further down.
  l.clip = true;
  Clip keyed = in_level(shape(1, 0, 100, 100, 50, 50), l);
  // At mid-clip (2 s) the key of 1 s is in force: the layer stands at 400 px.
  keyed.keyframes = {key(qm_core::model::animation::AnimProp::X, 0, 100 / W),
                     key(qm_core::model::animation::AnimProp::X, 1000, 400 / W)};
  // The third layer lies on a locked, hidden lane and is moved all the same.
  Project p = project({keyed, in_level(shape(2, 1, 900, 100, 50, 50), l),
                       in_level(shape(3, 2, 50, 100, 50, 50), l)});
  // Lane 1 holds clip 2, the last in the line. The next line relies on that lane being the last
  // entry of the lane list.
  lock(p, TrackKind::Shapes, 1);
  p.timeline.lanes.back().hidden = true;
  std::optional<qm_core::edit::ChangeList> first;
  const auto q = applied_pass(p, {{gid(1), l}}, &first);
  ASSERT_TRUE(first);
  // Lined up from 50 px: clip 3, clip 1 at 110 (its keys move by -290 with it), clip 2 at 170.
  const Clip& k = find(q, cid(1));
  // The transform is set to the solved place, 110, and not moved by the keys' -290 from its old
  // 100. The keys keep their distance from each other: 100 and 400 become -190 and 110.
  EXPECT_NEAR(k.transform.x * W, 110, 0.01);
  EXPECT_NEAR(k.keyframes[0].value * W, -190, 0.01);
  EXPECT_NEAR(k.keyframes[1].value * W, 110, 0.01);
  EXPECT_NEAR(find(q, cid(2)).transform.x * W, 170, 0.01);
  for (const Clip& c : q.timeline.clips) {
    ASSERT_EQ(c.group_masks.size(), 1u);
    EXPECT_NEAR(c.group_masks[0].x * W, 50, 0.01);
    // The mask spans the whole line: three layers of 50 and two gaps of 10 make 170, starting from
    // 50.
    EXPECT_NEAR(c.group_masks[0].width * W, 170, 0.01);
  }
  // Run again on its own result: already in place, masks and all.
  EXPECT_EQ(logic::layout_groups(q, levels_of(l), logic::LayoutFollowUp{}, nullptr), std::nullopt);

  // A group one of whose layers holds a card tree is the card solver's.
  Project card = p;
  card.timeline.clips[0].flex = qm_core::model::flex::ClipFlex{};
  // One clip with a tree is enough for the pass to leave the whole level alone, although the other
  // two have none and the line is not in place.
  card.timeline.clips[0].flex->tree = qm_core::model::flex::FlexLayout{};
  EXPECT_EQ(logic::layout_groups(card, levels_of(l), logic::LayoutFollowUp{}, nullptr),
            std::nullopt);
}

TEST(GroupLayoutPass, WrappedLinesInASetSizeReachAFixedPoint) {
  // Centred across in a frame of set height: several lines start at the content's edge, so a
  // second run must not take the centring slack out again.
  GroupLayout l = line(row, 10);
  l.wrap = true;
  // Two layers of 100 and a gap need 210, more than 130, so each of the three gets a line of its
  // own. The lines take 30 + 50 + 20 and two gaps, 120 of the set 400.
  l.width = 130;
  l.height = 400;
  l.align = qm_core::model::clip::LayoutAlign::center;
  const auto p = project({in_level(shape(1, 0, 100, 100, 100, 30), l),
                          in_level(shape(2, 1, 300, 100, 100, 50), l),
                          in_level(shape(3, 2, 500, 100, 100, 20), l)});
  const auto once = applied_pass(p, {{gid(1), l}});
  EXPECT_EQ(logic::layout_groups(once, levels_of(l), logic::LayoutFollowUp{}, nullptr),
            std::nullopt);
}

// A second run with the same levels must find nothing to change. Otherwise each further edit would
// move layers that nobody touched. The message names the seed, which is enough to build the
// failing scene again, and the number of changes left.
TEST(GroupLayoutPass, SeededScenesAreFixedPointsOfThePass) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    const auto scene = qm_oracle::group_scene(seed);
    const auto once = qm_oracle::laid_out(scene);
    const auto again = logic::layout_groups(once, scene.levels, logic::LayoutFollowUp{}, nullptr);
    EXPECT_FALSE(again.has_value()) << "seed " << seed << ": " << (again ? again->size() : 0);
  }
}

TEST(GroupLayoutPass, SizesAndKeysThatAreNotNumbersGiveFiniteBoxes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  GroupLayout l = line(row, 10);
  Clip a = in_level(shape(1, 0, 100, 100, 50, 50), l);
  // The bad values come in different places: a width, a key, a place, a text size and an infinite
  // y. The text gets sizing so that it is a sized layer when its size isn't a number.
  a.transform.width = nan;
  a.keyframes = {key(qm_core::model::animation::AnimProp::Y, 0, nan)};
  Clip b = in_level(words(2, 1, nan, 100, 50, 50, "Hello"), l);
  std::get<TextContent>(*b.content).size = nan;
  b.sizing = qm_core::model::clip::LayerSizing{};
  const auto p = project(
      {a, b, in_level(shape(3, 2, 300, std::numeric_limits<float>::infinity(), 50, 50), l)});
  logic::Placements out;
  // The solver is called directly, as the test is about the boxes it places and not about a change
  // list.
  const auto frame =
      logic::layout_group(p.timeline.clips, p.timeline.clips, gid(1), W, H, l, l, nullptr, out, {});
  ASSERT_TRUE(frame);
  for (float v : *frame) EXPECT_TRUE(std::isfinite(v));
  // The layers with bad values must be placed too. Without this count, a solver that left them out
  // would pass the loop below.
  ASSERT_EQ(out.size(), 3u);
  for (const auto& [id, box] : out)
    for (float v : box) EXPECT_TRUE(std::isfinite(v)) << id.to_string();
}

}  // namespace layout_group_test
