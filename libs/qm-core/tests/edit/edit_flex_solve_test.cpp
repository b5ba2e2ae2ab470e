// The card solver's own rules where they depart from plain flexbox (the plain subset is checked
// against yoga by the qm_core.yoga.boxes test): one item with `between`, negative free space,
// the overflow loop and its floors, anchors and turned blocks; and the frame-map questions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qm/core/flex/frame_map.hpp"
#include "qm/core/flex/measure.hpp"
#include "qm/core/flex/solve.hpp"
#include "qm/core/rec/box.hpp"

namespace edit_flex_solve_test {

namespace flex = qm_core::flex;
namespace mflex = qm_core::model::flex;
using qm_core::model::clip::LayerSize;
using qm_core::model::clip::LayoutAlign;

// Fed in as a bad size or edge. Comparisons with NaN are false, so a plain `<` or `>` check does
// not catch it.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The kid gets a box only if its slot is in the context's `present` set; otherwise the solver
// drops it.
mflex::FlexKid fixed(std::uint32_t slot, float w, float h) { return mflex::kid::Fixed{slot, w, h}; }

mflex::FlexNode row(std::vector<mflex::FlexKid> kids) {
  mflex::FlexNode n;
  n.row = true;
  n.kids = std::move(kids);
  return n;
}

// The other context fields keep their defaults. Tests that need texts or sizing rules add them
// afterwards under the same slot numbers.
flex::SolveContext present(std::initializer_list<std::uint32_t> slots) {
  flex::SolveContext ctx;
  for (auto s : slots) ctx.present.insert(s);
  return ctx;
}

// The block placed at the canvas's top left of a room covering it.
flex::RootSolution solve(mflex::FlexNode node, flex::SolveContext& ctx, float w = 1000,
                         float h = 1000) {
  // The room is given as left, top, right and bottom in fractions of the canvas, so {0, 0, 1, 1}
  // covers w × h. The context is passed by reference because callers read its scales and
  // measurement counts after the solve.
  mflex::FlexRoot root;
  root.node = std::move(node);
  root.room = {0, 0, 1, 1};
  flex::RootSolution out;
  flex::solve_root(root, ctx, out, w, h);
  return out;
}

TEST(FlexSolve, SpacingWhereTheSolverDepartsFromFlexbox) {
  struct Case {
    const char* name;
    std::vector<mflex::FlexKid> kids;
    bool between;
    LayoutAlign justify;
    std::optional<std::uint16_t> max_width;  // of the row's frame slot
    std::vector<float> xs;                   // slots 1, 2, ...
  };
  // Positions worked out: one 100 px item in 300 starts at (300 - 100) / 2 = 100. Two items of 100
  // and 50 leave 150 free, so the second starts at 250. Held to 100 they have -50 free, which
  // becomes a negative gap: 100 - 50 = 50. Centred in 100 they would start at -25; moving the
  // block right by 25 gives 0 and 100.
  const Case cases[] = {
      {"between with one item centres it like justify",
       {fixed(1, 100, 20)},
       true,
       LayoutAlign::center,
       std::nullopt,
       {100}},
      {"between with two items puts them at the two ends",
       {fixed(1, 100, 20), fixed(2, 50, 20)},
       true,
       LayoutAlign::start,
       std::nullopt,
       {0, 250}},
      {"between in a frame held narrower than its items overlaps them",
       {fixed(1, 100, 20), fixed(2, 50, 20)},
       true,
       LayoutAlign::start,
       100,
       {0, 50}},
      // They stick out 25 px at either end; the block then keeps to its room, moving right.
      {"centred items in a frame held too narrow stick out both ends",
       {fixed(1, 100, 20), fixed(2, 50, 20)},
       false,
       LayoutAlign::center,
       100,
       {0, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mflex::FlexNode n = row(c.kids);
    // The width comes from one source per case: 300 set on the node, or the frame slot's max_width
    // with set_w left empty.
    n.set_w = c.max_width ? std::nullopt : std::optional<float>(300);
    n.between = c.between;
    n.justify = c.justify;
    // Gives the row itself a slot, so that sizing rules stored under slot 9 apply to it.
    n.frame = 9;
    auto ctx = present({1, 2, 9});
    if (c.max_width) ctx.sizing[9].sizing.max_width = c.max_width;
    const auto out = solve(n, ctx);
    for (std::size_t i = 0; i < c.xs.size(); ++i)
      EXPECT_FLOAT_EQ(out.rects.at(static_cast<std::uint32_t>(i + 1))[0], c.xs[i]) << i;
  }
}

TEST(FlexSolve, TheOverflowLoopStopsAtItsFloorsAfterABoundedCount) {
  struct Case {
    const char* name;
    float kid_w;
    std::uint32_t measures;
    float node_scale;
    float width;
  };
  // An overflow of 0.4 px ends after the first measurement. For 110 the count is 1 + 5 text steps
  // + 2 node steps = 8: 110 × 0.92 = 101.2 is still over 100, and the next step gives about 93.1.
  // For 1000 the node floor of 0.2 leaves 200 px, twice the canvas.
  const Case cases[] = {
      {"0.4 px too wide stays as it is", 100.4f, 1, 1, 100.4f},
      // Five text steps change nothing without text; two node steps of 0.92 bring 110 under.
      {"10 px too wide shrinks the nodes until it fits", 110, 8, 0.92f * 0.92f,
       110 * 0.92f * 0.92f},
      // 1 + 5 + 7 + 14 measurements, and the last one stands though it still overflows.
      {"far too wide ends at the floor", 1000, 27, 0.2f, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh context, because the solve leaves its scales and its measurement
    // count in it.
    auto ctx = present({1});
    // The kid is 10 px high on a canvas of 100, so width alone drives the loop.
    const auto out = solve(row({fixed(1, c.kid_w, 10)}), ctx, 100, 100);
    EXPECT_EQ(ctx.tree_measures, c.measures);
    EXPECT_NEAR(ctx.node_scale, c.node_scale, 1e-5);
    EXPECT_NEAR(out.rects.at(1)[2], c.width, 1e-3);
  }
}

TEST(FlexSolve, AnOverflowingTextEndsAtBothFloorsWithinItsMeasurementBudget) {
  // The text is far too large for 40 × 20 in both directions, so neither kind of shrinking can end
  // the loop early.
  flex::SolveContext ctx = present({1});
  ctx.texts[1] =
      flex::SlotText{"Unbreakable-headline-words-that-cannot-fit", {}, 0, 400, false, 90, 1.2f};
  mflex::FlexNode col;
  col.kids.push_back(mflex::kid::Text{1, 1, std::nullopt});
  const auto out = solve(col, ctx, 40, 20);
  // The same bound as for the fixed kid that is far too wide: a text does not add passes over the
  // tree. It does cost several text measurements in each pass, which is why they have a limit of
  // their own.
  EXPECT_EQ(ctx.tree_measures, 27u);
  EXPECT_FLOAT_EQ(ctx.text_scale, 0.72f);
  EXPECT_FLOAT_EQ(ctx.node_scale, 0.2f);
  // One text per measurement: its words, the natural run, six shrink steps, six balancing
  // probes and one last wrap at most.
  EXPECT_LE(ctx.text_measures, 27u * (1 + 1 + 6 + 6 + 1));
  EXPECT_TRUE(out.texts.at(1).shrunk);
}

// One line of such a title is 40 × 1.2 = 48 px high, a number the last test relies on.
flex::SlotText title_of(std::string words) {
  return flex::SlotText{std::move(words), {}, 0, 400, false, 40, 1.2f};
}

// Size, weight and line height must match title_of, or the widths expected below belong to a
// different text. The solver's box for a text that fits is 1.5 px wider than this.
float natural_width(const std::string& words) {
  qm_core::flex::measure::TextRun run;
  run.text = words;
  run.size = 40;
  run.weight = 400;
  run.line_height = 1.2f;
  return qm_core::flex::measure::measure_text(run, false, 0).width;
}

TEST(FlexSolve, TextsInACrowdedRowShareWhatIsLeftNarrowestFirst) {
  const std::string a = "Hi", b = "Medium sized words", c = "A considerably longer headline here";
  const auto texts = [&](flex::SolveContext& ctx) {
    ctx.texts[1] = title_of(a);
    ctx.texts[2] = title_of(b);
    ctx.texts[3] = title_of(c);
  };
  // Each text may take three lines, so wrapping is open to it before it has to shrink.
  const auto kids = [] {
    return std::vector<mflex::FlexKid>{mflex::kid::Text{1, 3, std::nullopt},
                                       mflex::kid::Text{2, 3, std::nullopt},
                                       mflex::kid::Text{3, 3, std::nullopt}};
  };
  {
    SCOPED_TRACE("a row that fits keeps every text at its natural width");
    auto ctx = present({1, 2, 3});
    texts(ctx);
    mflex::FlexNode n = row(kids());
    const auto out = solve(n, ctx, 1900, 1000);
    // The widest text is the one that would lose width first if the row were shared out, so
    // checking it is enough here.
    EXPECT_FLOAT_EQ(out.rects.at(3)[2], natural_width(c) + 1.5f);
  }
  {
    // Inner 400: the narrowest keeps its words (under 400 / 3), the middle one gets half of
    // what is left and the widest the rest; each wraps to fit.
    SCOPED_TRACE("a narrow row measures its texts again against even shares");
    auto ctx = present({1, 2, 3});
    texts(ctx);
    mflex::FlexNode n = row(kids());
    // Far less than the three natural widths together, which forces the sharing out.
    n.set_w = 400;
    const auto out = solve(n, ctx, 1900, 1000);
    const float wa = out.rects.at(1)[2], wb = out.rects.at(2)[2], wc = out.rects.at(3)[2];
    // The shares are dealt from the narrowest up, so what a short text leaves unused goes to the
    // longer ones. An even split would hold each to 400 / 3, about 133, and waste most of the
    // first share.
    EXPECT_FLOAT_EQ(wa, natural_width(a) + 1.5f);
    // The 0.01 allows for float rounding in the shares.
    EXPECT_LE(wb, (400 - wa) / 2 + 0.01f);
    EXPECT_LE(wc, 400 - wa - wb + 0.01f);
    EXPECT_GT(out.texts.at(3).lines, 1);
  }
  {
    // A fixed kid of 350 leaves 50, but the texts still share 0.3 × 400 = 120.
    SCOPED_TRACE("never less than 0.3 of the row's inner width between them");
    auto ctx = present({1, 2, 3, 4});
    texts(ctx);
    std::vector<mflex::FlexKid> k = kids();
    // The texts get the larger of what is left and the 0.3 share, so this row ends up wider than
    // its 400 px.
    k.push_back(fixed(4, 350, 20));
    mflex::FlexNode n = row(k);
    n.set_w = 400;
    const auto out = solve(n, ctx, 1900, 1000);
    const float shared = out.rects.at(1)[2] + out.rects.at(2)[2] + out.rects.at(3)[2];
    // More than 50 proves that the floor was used and not the space left over. The upper limit
    // adds 1.5 px for each of the three texts, the margin a text box has over its words.
    EXPECT_GT(shared, 50);
    EXPECT_LE(shared, 120 + 3 * 1.5f);
  }
}

TEST(FlexSolve, AnchorsHoldTheBlockInsideItsRoom) {
  struct Case {
    const char* name;
    float at_x;
    float room_right;
    float x;
  };
  // With an end anchor the block's right end sits at at.x: 1.0 × 1000 - 100 = 900. A room ending
  // at 0.8 holds that end at 800, so x is 700. An anchor at 0.05 would give 50 - 100 = -50, and
  // the room's left edge brings it back to 0.
  const Case cases[] = {
      {"anchored at its right end on the canvas edge", 1.0f, 1.0f, 900},
      {"a room whose right edge is further in holds it", 1.0f, 0.8f, 700},
      {"held at the room's left edge when the anchor would push it out", 0.05f, 1.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mflex::FlexRoot root;
    root.node = row({fixed(1, 100, 50)});
    root.anchor_h = LayoutAlign::end;
    root.at = {c.at_x, 0};
    root.room = {0, 0, c.room_right, 1};
    auto ctx = present({1});
    flex::RootSolution out;
    flex::solve_root(root, ctx, out, 1000, 500);
    EXPECT_FLOAT_EQ(out.rects.at(1)[0], c.x);
  }
}

// Solutions line up with the roots by index, and each holds just the slots of its own root.
TEST(FlexSolve, EachRootIsSolvedIntoItsOwnSolutionInOrder) {
  std::vector<mflex::FlexRoot> roots(2);
  roots[0].node = row({fixed(1, 100, 50)});
  roots[0].room = {0, 0, 0.5f, 1};
  roots[1].node = row({fixed(2, 60, 40), fixed(3, 20, 20)});
  roots[1].room = {0.5f, 0, 1, 1};
  // One context serves both roots here, while the loop below solves each root with a new one.
  // Equal boxes show that solving the first root does not change the second, in a case where both
  // fit their rooms.
  auto ctx = present({1, 2, 3});
  const auto solved = flex::solve_flex_roots(roots, ctx, 1000, 500);
  ASSERT_EQ(solved.size(), 2u);
  EXPECT_EQ(solved[0].rects.size(), 1u);
  EXPECT_EQ(solved[1].rects.size(), 2u);
  EXPECT_TRUE(solved[0].rects.contains(1));
  EXPECT_FALSE(solved[0].rects.contains(2));
  for (std::size_t i = 0; i < roots.size(); ++i) {
    auto alone = present({1, 2, 3});
    flex::RootSolution one;
    flex::solve_root(roots[i], alone, one, 1000, 500);
    EXPECT_EQ(one.rects, solved[i].rects) << i;
  }
  // No roots give no solutions.
  EXPECT_TRUE(flex::solve_flex_roots({}, ctx, 1000, 500).empty());
}

TEST(FlexSolve, ATurnedBlockMovesEachBoxRoundItsMiddle) {
  mflex::FlexRoot root;
  root.node = row({fixed(1, 100, 20), fixed(2, 50, 20)});
  root.room = {0, 0, 1, 1};
  // In degrees, clockwise on screen with y pointing down. Slot 1's middle is 25 left of the
  // block's middle and ends 25 above it, 10 - 25 = -15; slot 2's is 50 to the right and ends 50
  // below, 10 + 50 = 60. The block is not pushed back into its room after the turn, so -15 stands.
  root.rot = 90;
  auto ctx = present({1, 2});
  flex::RootSolution out;
  flex::solve_root(root, ctx, out, 1000, 1000);
  // The block is 150 × 20 with its middle at (75, 10); slot 1's middle (50, 10) turns to
  // (75, -15), slot 2's (125, 10) to (75, 60). Sizes stay.
  const auto a = out.rects.at(1), b = out.rects.at(2);
  EXPECT_NEAR(a[0] + a[2] / 2, 75, 1e-3);
  EXPECT_NEAR(a[1] + a[3] / 2, -15, 1e-3);
  EXPECT_NEAR(b[0] + b[2] / 2, 75, 1e-3);
  EXPECT_NEAR(b[1] + b[3] / 2, 60, 1e-3);
  // Width and height are not swapped by the quarter turn.
  EXPECT_FLOAT_EQ(a[2], 100);
}

TEST(FlexSolve, EmptyNodesKeepOnlyTheSizeTheyAreGiven) {
  auto ctx = present({9});
  // No kids, but a frame slot that is present: the node still gets a box, with 0 for the side that
  // has no size.
  mflex::FlexNode lone;
  lone.frame = 9;
  lone.w = 80;
  EXPECT_EQ(solve(lone, ctx).rects.at(9), (flex::FrameRect{0, 0, 80, 0}));
  lone.h = 30;
  EXPECT_EQ(solve(lone, ctx).rects.at(9), (flex::FrameRect{0, 0, 80, 30}));
  // A kid whose slot no layer fills is dropped with its gap, and so is a node of such kids.
  mflex::FlexNode ghosts = row({fixed(5, 10, 10), fixed(6, 10, 10)});
  ghosts.frame = 9;
  // Slot 9 is present and still gets no box, because a node that had kids and lost them all goes
  // too. That differs from the node above, which never had any.
  EXPECT_TRUE(solve(ghosts, ctx).rects.empty());
}

TEST(FlexSolve, SizesThatAreNotNumbersGiveFiniteBoxes) {
  // Bad values enter at each level: kid sizes, gap, padding, the node's set width, anchor, room,
  // rotation, the frame's last width and the canvas height. One that is not caught would spread
  // through sums into neighbouring boxes.
  mflex::FlexNode n =
      row({fixed(1, nan, 20), fixed(2, 50, std::numeric_limits<float>::infinity())});
  n.gap = nan;
  n.pad = {nan, 4, nan, 4};
  n.set_w = nan;
  n.frame = 9;
  mflex::FlexRoot root;
  root.node = n;
  root.at = {nan, nan};
  root.room = {0, nan, 1, 1};
  root.rot = nan;
  auto ctx = present({1, 2, 9});
  ctx.sizing[9].last_w = nan;
  ctx.sizing[9].sizing.width = LayerSize::fixed;
  flex::RootSolution out;
  flex::solve_root(root, ctx, out, 1000, nan);
  // Two kids and the frame: a bad size must not make a box disappear.
  ASSERT_EQ(out.rects.size(), 3u);
  for (const auto& [slot, r] : out.rects)
    for (float v : r) EXPECT_TRUE(std::isfinite(v)) << slot;
}

TEST(FlexFrameMap, OverlapsBoundsAndIds) {
  struct Pair {
    flex::FrameRect a, b;
    bool counts;
  };
  // An overlap counts once it is more than 1 px in both directions. In the third pair 5 across
  // does not help, because the boxes share just 1 down (9 to 10).
  const Pair pairs[] = {
      {{0, 0, 10, 10}, {9, 0, 10, 10}, false},   // 1 across: touching
      {{0, 0, 10, 10}, {8.5, 0, 10, 10}, true},  // 1.5 across, 10 down
      {{0, 0, 10, 10}, {5, 9, 10, 10}, false},   // 5 across, 1 down
      {{0, 0, 10, 10}, {nan, 0, 10, 10}, true},  // a NaN edge gives way
  };
  for (const Pair& p : pairs)
    EXPECT_EQ(flex::count_overlapping_pairs({{1, p.a}}, {{2, p.b}}, 0), p.counts ? 1u : 0u)
        << p.b[0] << "," << p.b[1];
  // The last argument is a count to start from. Slots 1 and 2 cover each other exactly but are in
  // the same map, so they are not a pair; each overlaps slot 3, giving 5 + 2 = 7.
  EXPECT_EQ(flex::count_overlapping_pairs({{1, {0, 0, 10, 10}}, {2, {0, 0, 10, 10}}},
                                          {{3, {2, 2, 4, 4}}}, 5),
            7u);

  // Boxes are x, y, width, height, while bounds are left, top, right, bottom. Slot 2 spans 20 to
  // 25 across and -5 to 0 down, so the union is {0, -5, 25, 10}.
  const flex::FrameMap map{{1, {0, 0, 10, 10}}, {2, {20, -5, 5, 5}}};
  EXPECT_EQ(flex::bounds_of_frames_outside(map, {}, std::nullopt),
            (std::array<float, 4>{0, -5, 25, 10}));
  EXPECT_EQ(flex::bounds_of_frames_outside(map, {2}, std::nullopt),
            (std::array<float, 4>{0, 0, 10, 10}));
  // With each frame left out and no bounds to start from there is nothing to report, which is
  // nullopt and not an empty box at the origin.
  EXPECT_EQ(flex::bounds_of_frames_outside(map, {1, 2}, std::nullopt), std::nullopt);
  // Starts from given bounds. The NaN x leaves left and right alone, while y from 3 to 4 still
  // moves the bottom from 2 to 4.
  EXPECT_EQ(
      flex::bounds_of_frames_outside({{1, {nan, 3, 1, 1}}}, {}, std::array<float, 4>{0, 0, 2, 2}),
      (std::array<float, 4>{0, 0, 2, 4}));
  // Ids are added to the set passed in. What it already holds stays, and an empty map changes
  // nothing.
  flex::FrameIdSet ids{7};
  flex::collect_frame_ids({}, ids);
  EXPECT_EQ(ids, (flex::FrameIdSet{7}));
  flex::collect_frame_ids(map, ids);
  EXPECT_EQ(ids, (flex::FrameIdSet{1, 2, 7}));
}

TEST(FlexSolve, KidsSolvedInOrderAndAtTheirNaturalSize) {
  // A present fixed kid, one whose slot is not on the canvas, a text and a kid that fills across.
  const std::vector<mflex::FlexKid> kids = {fixed(1, 100, 20), fixed(2, 50, 10),
                                            mflex::kid::Text{3, 0, std::nullopt}, fixed(4, 40, 10)};
  flex::SolveContext ctx = present({1, 3, 4});
  ctx.texts[3] = title_of("Three short words");
  ctx.sizing[4].sizing.width = LayerSize::fill;

  const auto in_room = flex::solved_kids(kids, ctx, 200);
  ASSERT_EQ(in_room.size(), 3u) << "the absent kid gives no box";
  EXPECT_EQ(in_room[0].first, &kids[0]);
  EXPECT_EQ(in_room[1].first, &kids[2]);
  EXPECT_EQ(in_room[2].first, &kids[3]);
  EXPECT_EQ(in_room[0].second.w, 100);
  EXPECT_EQ(in_room[0].second.h, 20);
  EXPECT_EQ(in_room[2].second.w, 200) << "a filling kid takes the room it is given";

  // The same kids without a room limit: `fill` has nothing to fill, and the text has no reason to
  // wrap. The absent kid is dropped here as well.
  const auto natural = flex::kid_measures(kids, ctx);
  ASSERT_EQ(natural.size(), 3u);
  EXPECT_EQ(natural[2].second.w, 40) << "with unbounded room it keeps its own width";
  // The words on one line: wider than the 200 px room allows, and one line high (40 × 1.2).
  EXPECT_GT(natural[1].second.w, 200);
  EXPECT_FLOAT_EQ(natural[1].second.h, 48);
  EXPECT_GT(in_room[1].second.h, 48) << "in 200 px they wrap";

  std::vector<flex::MeasuredBox> boxes = flex::pair_values(natural);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].w, 100);
  EXPECT_EQ(boxes[2].w, 40);
  using Pairs = std::vector<std::pair<std::string, int>>;
  // Values come out in list order, neither sorted by key nor merged: both entries for "b" survive.
  EXPECT_EQ(flex::pair_values(Pairs{{"b", 1}, {"a", 2}, {"b", 3}}), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(flex::pair_values(Pairs{}).empty());
}

}  // namespace edit_flex_solve_test
