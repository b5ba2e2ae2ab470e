// The list steps the scene recipes share: explainer step rows, check and cross rows, tab pills,
// step dots, headline sizes, pulse keys, box gaps, index runs, tier cards and their JSON
// readers, gallery text nodes, the children of layout and design trees, and the merge's picks.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/gallery_wall.hpp"
#include "commands/recipe/layout_nodes.hpp"
#include "commands/recipe/list_builders.hpp"
#include "commands/recipe/list_items.hpp"
#include "commands/recipe/merge.hpp"
#include "commands/recipe/text_fit.hpp"
#include "commands/recipe/tier_list.hpp"
#include "qm/core/catalog/icons.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_list_steps_test {

using namespace qm_core::commands::recipe;
using nlohmann::json;

// A node of another kind makes std::get throw, which fails the test. The result refers into the
// node, so a temporary tree must be copied from before its statement ends.
const RecipeStack& stack(const RecipeNode& n) { return std::get<RecipeStack>(n); }
const RecipeText& text(const RecipeNode& n) { return std::get<RecipeText>(n); }

// Works on lists of stacks alone; one text or icon among the nodes makes stack() throw.
std::vector<float> delays(const std::vector<RecipeNode>& nodes) {
  std::vector<float> out;
  for (const auto& n : nodes) out.push_back(stack(n).delay);
  return out;
}

void expect_near_all(const std::vector<float>& got, const std::vector<float>& want) {
  // ASSERT_EQ leaves this helper, not the test that called it. It keeps the loop from reading past
  // the end of the shorter list.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << i;
}

TEST(RecipeListSteps, ExplainerStepRowsTintWithTheTextColourAndCarryTheirStepNumbers) {
  const std::vector<std::string> steps = {"Type the address", "A server answers"};
  const std::vector<std::string> icons = {"globe"};
  // The fill is the text colour, cut to seven bytes when it is longer, plus "14". In the last case
  // the two-byte character starts at the seventh byte, so nothing is cut. The wanted string is
  // written in two pieces because a hex escape would otherwise take the digits 14 as part of
  // itself.
  struct Case {
    const char* color;
    const char* fill;
  };
  // The alpha part goes before the tint is added; a colour whose seventh byte would cut a
  // character keeps every byte.
  for (const Case c : {Case{"#F59E0B", "#F59E0B14"},
                       {"#F59E0BCC", "#F59E0B14"},
                       {"#FFF", "#FFF14"},
                       {"#F59E0\xC3\xA9",
                        "#F59E0\xC3\xA9"
                        "14"}}) {
    const auto rows = explainer_steps(steps, icons, 1, c.color, false, "#2F6BFF");
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& r : rows)
      EXPECT_EQ(stack(*std::get<node::Group>(r).inner).fill, c.fill) << c.color;
  }

  // These rows are checked down to the icon test below. The third argument is 2 here, yet the
  // steps are still numbered from 1, so it isn't a starting number.
  const auto rows = explainer_steps(steps, icons, 2, "#F59E0B", true, "#2F6BFF");
  std::vector<std::int32_t> tags;
  std::vector<float> waits;
  for (const auto& r : rows) {
    // Each row is a group whose value is the step number, and the row's own stack sits inside it.
    // The wait follows the number: 0.1 for step 1 and 0.2 for step 2.
    const auto& g = std::get<node::Group>(r);
    tags.push_back(g.value);
    waits.push_back(stack(*g.inner).delay);
  }
  EXPECT_EQ(tags, (std::vector<std::int32_t>{1, 2}));
  expect_near_all(waits, {0.1f, 0.2f});

  const RecipeStack& row = stack(*std::get<node::Group>(rows[1]).inner);
  EXPECT_EQ(row.pad, (std::array<float, 4>{12, 24, 12, 12}));
  EXPECT_FLOAT_EQ(row.gap, 16);
  EXPECT_FLOAT_EQ(row.radius, 12);
  EXPECT_TRUE(row.row);
  const RecipeStack& badge = stack(row.kids[0]);
  EXPECT_EQ(badge.w, 56);
  EXPECT_FLOAT_EQ(badge.radius, 16);
  // The badge is tinted with the accent, the last argument, by adding an alpha of 29; the words
  // and the row's fill use the text colour instead.
  EXPECT_EQ(badge.fill, "#2F6BFF29");
  EXPECT_FLOAT_EQ(std::get<node::Icon>(badge.kids[0]).size, 32);
  const RecipeText& words = text(row.kids[1]);
  EXPECT_EQ(words.text, "A server answers");
  EXPECT_EQ(words.color, "#F59E0B");
  EXPECT_FLOAT_EQ(words.size, 26);
  EXPECT_EQ(words.weight, 600);
  EXPECT_EQ(words.max_w, 120);
  EXPECT_EQ(words.max_lines, 3);
  // With a third argument of 1 and the flag off, the words may run to 150 instead of 120.
  EXPECT_EQ(text(stack(*std::get<node::Group>(
                            explainer_steps(steps, icons, 1, "#FFFFFF", false, "#000000")[0])
                            .inner)
                     .kids[1])
                .max_w,
            150);

  // The first step takes the listed icon; the second, beyond the list, one chosen from its words.
  const auto* globe = qm_core::catalog::icon_by_name("globe");
  // The pointer is followed below, so the test has to stop here if the catalogue has no such icon.
  ASSERT_NE(globe, nullptr);
  EXPECT_EQ(
      std::get<node::Icon>(stack(stack(*std::get<node::Group>(rows[0]).inner).kids[0]).kids[0])
          .path,
      globe->d);
  EXPECT_TRUE(explainer_steps({}, icons, 1, "#FFFFFF", false, "#000000").empty());
}

TEST(RecipeListSteps, SmallStoreBadges) {
  const std::vector<StoreEntry> stores = {{"Get it on", "Play", "play"},
                                          {"Download on", "Store", "smartphone"}};
  // This compares the two node trees by value, so the small badges must match the narrow dark ones
  // in every field.
  EXPECT_EQ(store_badges_dark_small(stores), store_badges_dark(stores, false));
  const auto mini = store_badges_mini(stores);
  ASSERT_EQ(mini.size(), 2u);
  const RecipeStack& b = stack(mini[0]);
  EXPECT_EQ(b.fill, "#000000");
  EXPECT_EQ(b.pad, (std::array<float, 4>{6, 8, 6, 8}));
  EXPECT_FLOAT_EQ(b.radius, 7);
  EXPECT_FALSE(b.w);
  // The badge holds one row: the logo box first, then a column with the small lead-in at size 7
  // over the store's name at 13.
  const RecipeStack& row = stack(b.kids[0]);
  EXPECT_FLOAT_EQ(row.gap, 5);
  const RecipeStack& words = stack(row.kids[1]);
  EXPECT_FLOAT_EQ(text(words.kids[0]).size, 7);
  EXPECT_FLOAT_EQ(text(words.kids[1]).size, 13);
  EXPECT_FLOAT_EQ(std::get<node::Icon>(stack(row.kids[0]).kids[0]).size, 19);
}

TEST(RecipeListSteps, RowsKeepOneCadenceAcrossCalls) {
  // The first two arguments are a half-open range of row numbers. An empty or backward range gives
  // no delays instead of wrapping round to a huge count.
  EXPECT_TRUE(staggered_delays(4, 4, 0.25f).empty());
  EXPECT_TRUE(staggered_delays(5, 3, 0.25f).empty());
  const auto d = staggered_delays(2, 4, 0.25f);
  ASSERT_EQ(d.size(), 2u);
  // The wait is 0.8 plus the step times the row number, so a second call that starts at row 2
  // carries on the rhythm: 0.8 + 2 × 0.25 = 1.3, then 1.55.
  EXPECT_NEAR(*d[0], 1.3f, 1e-6);
  EXPECT_NEAR(*d[1], 1.55f, 1e-6);

  const std::vector<std::string> items = {"Fast", "Calm"};
  const auto ticks = green_check_rows(items, 2);
  expect_near_all(delays(ticks), {0.8f, 1.2f});
  // Rows come 0.4 apart in both lists. With the same 2 as the check rows and an extra 1, the
  // crosses start one later: 0.8 + 1 = 1.8.
  const auto crosses = cross_rows(items, 2, 1);
  expect_near_all(delays(crosses), {1.8f, 2.2f});
  // Kid 0 of a row is the coloured mark with its glyph inside, and kid 1 is the text.
  const RecipeStack& tick = stack(stack(ticks[0]).kids[0]);
  const RecipeStack& cross = stack(stack(crosses[0]).kids[0]);
  EXPECT_EQ(tick.fill, "#16A34A");
  EXPECT_EQ(cross.fill, "#DC2626");
  EXPECT_EQ(std::get<node::Glyph>(tick.kids[0]).path, "M5 13l4 4L19 7");
  EXPECT_EQ(std::get<node::Glyph>(cross.kids[0]).path, "M6 6l12 12M18 6L6 18");
  const RecipeText& words = text(stack(ticks[1]).kids[1]);
  EXPECT_EQ(words.text, "Calm");
  EXPECT_TRUE(words.shadow);
  EXPECT_FLOAT_EQ(words.size, 23);

  // Pill number 1 is the selected one, whichever call it falls in.
  const std::vector<std::string> tabs = {"Home", "Inbox", "Done"};
  // The second argument is the number of the first pill, and it drives both the delay, 0.15 + 0.08
  // × number, and which pill is selected. Here numbers 0 to 2 give 0.15, 0.23 and 0.31.
  const auto pills = tab_pills(tabs, 0, "#FFFFFF", "#2F6BFF", TabPillLook{120});
  expect_near_all(delays(pills), {0.15f, 0.23f, 0.31f});
  std::vector<std::string> fills, inks;
  for (const auto& p : pills) {
    fills.push_back(*stack(p).fill);
    inks.push_back(text(stack(p).kids[0]).color);
  }
  EXPECT_EQ(fills, (std::vector<std::string>{"#EEF1F5", "#2F6BFF", "#EEF1F5"}));
  EXPECT_EQ(inks, (std::vector<std::string>{"#14151A", "#FFFFFF", "#14151A"}));
  EXPECT_EQ(stack(pills[0]).w, 120);
  // This call starts at number 1, so its first pill is the selected one and waits 0.15 + 0.08 =
  // 0.23, just as pill 1 did above.
  const auto wide = tab_pills_wide(tabs, 1, "#FFFFFF", "#2F6BFF");
  const RecipeStack& first = stack(wide[0]);
  EXPECT_EQ(first.fill, "#2F6BFF");
  EXPECT_EQ(first.w, 214);
  EXPECT_EQ(first.pad, (std::array<float, 4>{9, 0, 9, 0}));
  EXPECT_FLOAT_EQ(first.radius, 9);
  EXPECT_FLOAT_EQ(text(first.kids[0]).size, 15);
  EXPECT_NEAR(first.delay, 0.23f, 1e-6);
}

TEST(RecipeListSteps, TextListsBarsAndStepDots) {
  const std::vector<std::string> words = {"straße", "ok"};
  EXPECT_EQ(uppercase_all(words), (std::vector<std::string>{"STRASSE", "OK"}));
  // Each pair is turned round, and the views become owned strings that no longer depend on the
  // source text. The order stays as given: 7 comes before 3, so nothing is sorted.
  const std::vector<std::pair<std::uint32_t, std::string_view>> tagged = {{7, "a"}, {3, "b"}};
  EXPECT_EQ(to_owned_tagged_strings(tagged),
            (std::vector<std::pair<std::string, std::uint32_t>>{{"a", 7}, {"b", 3}}));

  const auto bars = bar_nodes(words, "#E7226C");
  // There is one bar for each text, but the text itself isn't shown: every bar is 24 × 4 and has
  // no kids.
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(recipe_node_size(bars[1]), (NodeSize{24, 4}));
  EXPECT_EQ(stack(bars[1]).fill, "#E7226C");
  EXPECT_TRUE(stack(bars[1]).kids.empty());

  // The dots run from the first number to the last, both included, so 0 to 3 gives four. The
  // current dot is 16 wide in the accent colour. The others are 5 wide in the second colour, whose
  // alpha CC is replaced by 47.
  const auto dots = progress_dots(0, 3, 1, "#E7226C", "#FFFFFFCC");
  std::vector<NodeSize> sizes;
  std::vector<std::string> fills;
  for (const auto& d : dots) {
    sizes.push_back(recipe_node_size(d));
    fills.push_back(*stack(d).fill);
  }
  EXPECT_EQ(sizes, (std::vector<NodeSize>{{5, 5}, {16, 5}, {5, 5}, {5, 5}}));
  EXPECT_EQ(fills, (std::vector<std::string>{"#FFFFFF47", "#E7226C", "#FFFFFF47", "#FFFFFF47"}));
  // A last number below the first gives no dots. A current step outside the range is allowed and
  // simply leaves no dot highlighted.
  EXPECT_TRUE(progress_dots(3, 2, 3, "#E7226C", "#FFFFFF").empty());
  EXPECT_EQ(progress_dots(2, 2, 9, "#E7226C", "#FFFFFF").size(), 1u);

  // An empty text measures 0 and counts as 1 wide: 10 × 0.98 / 1 × 100.
  const std::vector<std::string> none = {""};
  expect_near_all(fit_font_sizes(none, std::nullopt, 10, NAN), {980});
  // NAN sets no upper limit, so the 980 above stands. With 40 the same text stops at 120, three
  // times that value.
  expect_near_all(fit_font_sizes(none, std::nullopt, 10, 40), {120});
  const std::vector<std::string> line = {"Launch day"};
  const float one = fit_font_sizes(line, std::nullopt, 400, 1000)[0];
  // Below the limit the size grows in proportion to the width, so twice the width gives twice the
  // size. The tolerance scales with the size because the result may be large.
  EXPECT_NEAR(fit_font_sizes(line, std::nullopt, 800, 1000)[0], 2 * one, 1e-3 * one);

  const std::vector<float> values = {-0.5f, 1.5f, 0.3f, NAN};
  const auto clamped = unit_clamped(values);
  EXPECT_EQ(clamped[0], 0);
  EXPECT_EQ(clamped[1], 1);
  EXPECT_FLOAT_EQ(clamped[2], 0.3f);
  // NaN passes through the clamp unchanged, and it needs isnan because NaN never equals itself.
  EXPECT_TRUE(std::isnan(clamped[3]));
}

TEST(RecipeListSteps, PulseKeysRiseAsASawtooth) {
  EXPECT_TRUE(pulse_keys(3, 2, 1, 0).empty());
  // Both ends of the range count, so equal ends give one key, and negative numbers are allowed. A
  // first number above the last gives none.
  ASSERT_EQ(pulse_keys(-2, -2, 1, 0).size(), 1u);
  // c = 2, phase 0.5: fract(0.8) = 0.8; c = 4 wraps: fract(1.1) = 0.1; c = 0, phase 0: 0.
  struct Case {
    // Time is c / 8 × step, so c = 4 with step 2 lands on 1. The phase moves on by 0.15 for each
    // c, and its fractional part is shaped by a curve: 0.8 becomes about 0.886, but 0.1 only about
    // 0.017.
    std::int32_t c;
    float phase, step, time, value;
  };
  for (const Case k : {Case{2, 0.5f, 1, 0.25f, 0.885845f},
                       {4, 0.5f, 2, 1, 0.0171959f},
                       {0, 0, 3, 0, 0.00109264f}}) {
    // Passing k.c as both ends asks for exactly one key, so keys[0] is the key under test.
    const auto keys = pulse_keys(k.c, k.c, k.step, k.phase);
    EXPECT_NEAR(keys[0].time, k.time, 1e-6) << k.c;
    EXPECT_NEAR(keys[0].value, k.value, 1e-5) << k.c;
    EXPECT_TRUE(std::holds_alternative<qm_core::model::animation::easing::Linear>(keys[0].easing));
  }
  EXPECT_EQ(pulse_keys(0, 8, 2, 0.25f).size(), 9u);
}

TEST(RecipeListSteps, GapsRunsAndSpans) {
  // A gap needs two boxes, so a single one gives an empty list.
  const std::vector<RectBox> one = {{0, 0, 10, 5}};
  EXPECT_TRUE(rect_gaps(one, 0, 2).empty());
  const std::vector<RectBox> boxes = {{12, 0, 4, 5}, {0, 0, 10, 5}, {0, 3, 10, 5}};
  const std::vector<std::size_t> order = {1, 0};
  // The gaps are taken between neighbours in the list as it stands, so the boxes are first put in
  // order along the axis. Box 1 starts at 0 and box 0 at 12, hence the order 1, 0.
  const auto sorted = gather_by_index(boxes, order);
  EXPECT_EQ(sorted, (std::vector<RectBox>{{0, 0, 10, 5}, {12, 0, 4, 5}}));
  // Axis 0 runs across. The gap is the next box's start less this one's end: 12 - (0 + 10) = 2.
  EXPECT_EQ(rect_gaps(sorted, 0, 2), (std::vector<float>{2}));
  // Down the column the second box starts inside the first: a negative gap.
  const std::vector<std::size_t> column = {1, 2};
  // Axis 1 runs down: the second box starts at 3 and the first ends at 5, so 3 - 5 = -2. The
  // overlap is kept as a negative number, not raised to 0.
  EXPECT_EQ(rect_gaps(gather_by_index(boxes, column), 1, 3), (std::vector<float>{-2}));

  std::vector<Point2> out = {{9, 9}};
  const std::vector<Point2> pts = {{0, 0}, {1, 1}, {2, 2}};
  // The points are added behind what out already holds. A start beyond the last point adds
  // nothing, and the start itself is included: from 1 come points 1 and 2.
  points_after(pts, 5, out);
  EXPECT_EQ(out.size(), 1u);
  points_after(pts, 1, out);
  EXPECT_EQ(out, (std::vector<Point2>{{9, 9}, {1, 1}, {2, 2}}));

  // The ranges leave out their end: {0, 2} gives 0 and 1, and {8, 8} gives nothing. A missing
  // range is skipped, and the optional last argument adds its own indices at the end.
  const std::vector<std::optional<IndexRange>> ranges = {IndexRange{0, 2}, std::nullopt,
                                                         IndexRange{5, 6}, IndexRange{8, 8}};
  EXPECT_EQ(step_index_runs(ranges, IndexRange{9, 10}), (std::vector<std::size_t>{0, 1, 5, 9}));
  EXPECT_EQ(step_index_runs(ranges, std::nullopt), (std::vector<std::size_t>{0, 1, 5}));
  // A span is kept when it lies within the outer one and may share one of its ends. The outer span
  // itself is left out, as are {2, 5}, which starts too early, and {4, 11}, which ends too late.
  const std::vector<IndexRange> spans = {{3, 7}, {3, 10}, {2, 5}, {4, 10}, {4, 11}};
  EXPECT_EQ(spans_inside(spans, {3, 10}), (std::vector<IndexRange>{{3, 7}, {4, 10}}));

  const std::vector<std::string> names = {"checkbox", "check-circle", "check", "arrows",
                                          "arrow-left"};
  // The first name in list order wins if it is the word itself or the word followed by a hyphen.
  // So "check-circle" comes before the exact "check" that stands later, while "checkbox" is passed
  // over because no hyphen follows. The order of the names therefore matters.
  EXPECT_EQ(name_or_variant(names, "check"), "check-circle");
  EXPECT_EQ(name_or_variant(names, "arrow"), "arrow-left");
  EXPECT_EQ(name_or_variant(names, "arrows"), "arrows");
  EXPECT_EQ(name_or_variant(names, "box"), std::nullopt);
}

TEST(RecipeListSteps, OnlyNodesThatPlaceSomethingCount) {
  // This stack has no kids, but its set width and height take up room, so it counts.
  RecipeStack sized = recipe_stack({}, 0, false);
  sized.w = 30;
  sized.h = 10;
  const std::vector<RecipeNode> nodes = {recipe_text_node("", 400, "#FFFFFF", 20),
                                         recipe_text_node("Hi", 400, "#FFFFFF", 20),
                                         recipe_text_node(" \t ", 400, "#FFFFFF", 20), sized};
  // Numbering starts at 4 and skipped nodes still use up their number: the texts without visible
  // characters are 4 and 6, so the kept nodes are 5 and 7.
  const auto kept = inflow_nodes_indexed(nodes, 4);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].first, 5u);
  // The result points into the nodes vector instead of copying, so that vector must not be resized
  // or destroyed while the list is in use.
  EXPECT_EQ(kept[0].second, &nodes[1]);
  EXPECT_EQ(kept[1].first, 7u);
  const auto sizes = inflow_node_sizes(nodes);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[1], (NodeSize{30, 10}));
}

TEST(RecipeListSteps, TierItemsAndRowsReadWhatTheyCan) {
  const json items =
      json::parse(R"([{"text":"  ","icon":" "}, {"text":"Email"}, {"icon":"mail","text":3},
                                     "loose", {"text":" Spaced "}])");
  // An item is dropped when it isn't an object or when both of its texts are blank. A value of the
  // wrong type reads as empty, so the number 3 still leaves the mail icon. Blanks around real
  // words are kept.
  EXPECT_EQ(tier_list::tier_item(items),
            (std::vector<tier_list::Item>{{"Email", ""}, {"", "mail"}, {" Spaced ", ""}}));
  const json rows =
      json::parse(R"([{"name":"S","items":[{"text":"A"}]}, {"name":4,"items":{"text":"B"}}, 7])");
  // Tiers, unlike items, are not dropped. A bad name reads as empty, items that aren't an array
  // give none, and the loose 7 becomes an empty tier, so three entries in give three tiers out.
  EXPECT_EQ(tier_list::tier_rows(rows),
            (std::vector<tier_list::Tier>{{"S", {{"A", ""}}}, {"", {}}, {"", {}}}));
}

TEST(RecipeListSteps, TierCardsFlowChipsIntoRows) {
  // The chip widths below count on the icon being there, so a missing one must stop the test
  // first.
  ASSERT_NE(qm_core::catalog::icon_by_name("heart"), nullptr);
  // An icon chip is 15 + 2 × 6.5 = 28 wide; a row holds chips while (28 + 6) + 6 + 28 fits.
  const tier_list::Item chip{"", "heart"};
  const std::vector<tier_list::Tier> tiers = {{"S", {chip, chip, chip}}, {"A", {}}, {"B", {chip}}};
  struct Case {
    float max_w;
    std::vector<std::size_t> first_rows;
  };
  // The two widths stand on either side of the limit: two chips need 34 + 6 + 28 = 68, so 68 holds
  // them and 67 puts each chip on its own row.
  for (const Case& c : {Case{68, {2, 1}}, Case{67, {1, 1, 1}}}) {
    std::size_t counter = 2;
    const auto cards = tier_cards(tiers, c.max_w, "#E7226C", counter);
    // The counter is passed by reference and moves on by one for each chip. It starts at 2 and the
    // tiers hold 3 + 0 + 1 chips, so it ends at 6.
    EXPECT_EQ(counter, 6u);
    ASSERT_EQ(cards.size(), 3u);
    const RecipeStack& s = stack(cards[0]);
    const RecipeStack& rows = stack(s.kids[1]);
    std::vector<std::size_t> per_row;
    for (const auto& r : rows.kids) per_row.push_back(stack(r).kids.size());
    EXPECT_EQ(per_row, c.first_rows) << c.max_w;
    // Rows are 28 high with 6 between them: two rows give 62, and three give 96. The name box has
    // to match this height.
    const float high =
        static_cast<float>(per_row.size()) * 28 + static_cast<float>(per_row.size() - 1) * 6;
    const RecipeStack& badge = stack(s.kids[0]);
    EXPECT_EQ(badge.h, high);
    // The top padding centres an 18 high line in the box: (62 - 18) / 2 = 22 for two rows, and 39
    // for three.
    EXPECT_FLOAT_EQ(badge.pad[0], (high - 18) / 2);
    EXPECT_EQ(badge.fill, "#E7226C");
    EXPECT_EQ(text(badge.kids[0]).text, "S");
    EXPECT_FLOAT_EQ(s.gap, 6);
    EXPECT_TRUE(s.row);
    // The word counter runs across tiers: B's chip is the sixth word from 2.
    const RecipeStack& b_row = stack(stack(stack(cards[2]).kids[1]).kids[0]);
    // The chips of S use the counter values 2, 3 and 4, and A uses none, so B's chip has 5 and
    // waits 0.25 + 0.6 = 0.85.
    EXPECT_NEAR(stack(b_row.kids[0]).delay, 0.25f + 0.12f * 5, 1e-6);
  }
  // A tier without words keeps one empty row: its name box is one row high.
  std::size_t counter = 0;
  const auto cards = tier_cards(tiers, 68, "#E7226C", counter);
  const RecipeStack& empty = stack(cards[1]);
  EXPECT_EQ(stack(empty.kids[0]).h, 28);
  // One row of 28 leaves (28 - 18) / 2 = 5 above the name.
  EXPECT_FLOAT_EQ(stack(empty.kids[0]).pad[0], 5);
  EXPECT_EQ(stack(empty.kids[0]).fill, "#FFFFFF26");
  EXPECT_EQ(stack(empty.kids[1]).kids.size(), 1u);
}

TEST(RecipeListSteps, GalleryTextNodesWrapByTheLayersOwnWords) {
  // Tight layers wrap at 1.05 of their width. The others wrap at 1.1 at size 18 and at 1.35 at
  // sizes 24 and 30. Three lines are allowed from size 24 up or for fifteen characters, and two
  // for the shorter, smaller texts. Font names must match exactly: "caveat" in lower case, an
  // unknown family and an empty one all fall back to Inter.
  struct Case {
    const char* words;
    float size;
    bool tight;
    const char* family;
    float wrap;  // × the layer's width
    std::uint16_t lines;
    const char* font;
  };
  const Case cases[] = {
      {"Fifteen chars!!", 30, false, "Caveat", 1.35f, 3, "Caveat"},
      {"Fifteen chars!!", 18, true, "Inter", 1.05f, 3, "Inter"},
      {"Launch", 18, false, "caveat", 1.1f, 2, "Inter"},
      {"Launch", 24, false, "Comic Sans", 1.35f, 3, "Inter"},
      {"Launch", 18, true, "Playfair Display", 1.05f, 2, "Playfair Display"},
      {"Launch", 30, true, "", 1.05f, 3, "Inter"},
      // Fourteen characters in 28 bytes still count as fourteen.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9",
       18, false, "Anton", 1.1f, 2, "Anton"},
  };
  RecipeAdd args;
  for (const Case& c : cases) {
    WallLayer l;
    l.tx = c.words;
    l.sz = c.size;
    l.wt = 700;
    l.w = 200;
    l.fn = c.family;
    // Setting h2 is what makes a layer tight in these cases.
    if (c.tight) l.h2 = 1;
    const std::vector<WallLayer> layers = {l};
    const std::vector<std::uint64_t> picked = {0};
    // The text is copied, because the vector of nodes is gone after this line.
    const RecipeText t = text(gallery_text_nodes(picked, layers, args)[0]);
    EXPECT_NEAR(*t.max_w, 200 * c.wrap, 1e-3) << c.words << c.size;
    EXPECT_EQ(t.max_lines, c.lines) << c.words << c.size;
    EXPECT_EQ(t.font, c.font) << c.family;
    // The layer sets no colour of its own, and its text comes out white.
    EXPECT_EQ(t.color, "#FFFFFF");
  }

  // A layer bound to an option shows the call's words but wraps by its own.
  WallLayer bound;
  // The layer's own "Title" has five characters, while the option's text has 31. Measured by its
  // own words the node gets 1.1 × 100 = 110 and two lines; by the option's words it would get
  // three.
  bound.tx = "Title";
  bound.sz = 18;
  bound.w = 100;
  bound.c = "#101010";
  bound.it = 1;
  bound.lh = 30;
  bound.field = "title";
  const std::vector<WallLayer> layers = {bound, bound};
  args.options["title"] = json("A much longer title of the call");
  // The picks are indices into layers, and each gives one node.
  const std::vector<std::uint64_t> picked = {1, 0};
  const auto nodes = gallery_text_nodes(picked, layers, args);
  ASSERT_EQ(nodes.size(), 2u);
  const RecipeText& t = text(nodes[0]);
  EXPECT_EQ(t.text, "A much longer title of the call");
  EXPECT_NEAR(*t.max_w, 110, 1e-3);
  EXPECT_EQ(t.max_lines, 2);
  EXPECT_EQ(t.color, "#101010");
  EXPECT_TRUE(t.italic);
  EXPECT_EQ(t.line_height, 30);
}

TEST(RecipeListSteps, LayoutChildrenStaggerOnlyAtTheSceneRoot) {
  namespace w = qm_core::catalog::layouts::widget;
  using qm_core::catalog::layouts::WidgetNode;
  w::Text words;
  words.tx = "Hi";
  words.sz = 12;
  const std::vector<WidgetNode> kids = {w::Box{}, words, w::Box{}};
  LayoutContext ctx;
  // The wait is 0.55 times the child's index: the third child has index 2 and waits 1.1. The text
  // between the boxes uses up an index too.
  const auto at_root = child_nodes_staggered(kids, ctx, 0, true, 0);
  EXPECT_FLOAT_EQ(stack(at_root[0]).delay, 0);
  EXPECT_FLOAT_EQ(stack(at_root[2]).delay, 1.1f);
  EXPECT_EQ(text(at_root[1]).text, "Hi");
  // The last argument shifts the index, so the third child counts as 4 and waits 4 × 0.55 = 2.2.
  EXPECT_FLOAT_EQ(stack(child_nodes_staggered(kids, ctx, 0, true, 2)[2]).delay, 2.2f);
  // Staggering needs both depth 0 and the flag. This loop fails the first condition and the next
  // one the second, so the boxes all start at 0. The text child is passed over by get_if.
  for (const auto& node : child_nodes_staggered(kids, ctx, 1, true, 0))
    if (const auto* s = std::get_if<RecipeStack>(&node)) {
      EXPECT_EQ(s->delay, 0);
    }
  for (const auto& node : child_nodes_staggered(kids, ctx, 0, false, 0))
    if (const auto* s = std::get_if<RecipeStack>(&node)) {
      EXPECT_EQ(s->delay, 0);
    }

  std::vector<w::Placed> placed(2);
  // Each placed child keeps its own position beside its node, and the results come back in the
  // same order. The Box wrapper lets a node type contain itself.
  placed[0] = {3, 4, qm_core::rec::Box<WidgetNode>(WidgetNode{words})};
  placed[1] = {0, 9, qm_core::rec::Box<WidgetNode>(WidgetNode{w::Box{}})};
  const auto pinned = child_nodes_nested(placed, ctx, 0);
  ASSERT_EQ(pinned.size(), 2u);
  EXPECT_EQ(pinned[0].x, 3);
  EXPECT_EQ(pinned[0].y, 4);
  EXPECT_EQ(text(pinned[0].node).text, "Hi");
  EXPECT_EQ(pinned[1].y, 9);
}

TEST(RecipeListSteps, MergePicksCopyTheTreesAndDropBareWrappers) {
  using namespace qm_core::model::flex;
  FlexNode inner;
  inner.row = true;
  inner.kids = {kid::Fixed{1, 10, 10}, kid::Fixed{2, 10, 10}};
  FlexRoot wrapped;
  wrapped.node.kids = {FlexKid{qm_core::rec::Box<FlexNode>{FlexNode{inner}}}};
  // The two roots differ in one thing, the top padding, which decides whether the wrapper is kept.
  FlexRoot padded = wrapped;
  padded.node.pad = {4, 0, 0, 0};
  const std::vector<FlexRoot> roots = {wrapped, padded};
  // The picks set the order of the result, so the padded root, index 1, comes first.
  const std::vector<std::size_t> picked = {1, 0};
  const auto kids = merge_picked_nodes(picked, roots);
  ASSERT_EQ(kids.size(), 2u);
  // The padded wrapper adds something of its own and stays; the bare one gives way twice over,
  // to the row inside it.
  EXPECT_EQ((*std::get<qm_core::rec::Box<FlexNode>>(kids[0])).pad[0], 4);
  EXPECT_EQ(*std::get<qm_core::rec::Box<FlexNode>>(kids[1]), inner);
}

TEST(RecipeListSteps, MergeRootFramesJoinPadPlaceAndStopAtARootWithNothing) {
  using namespace qm_core::model::flex;
  using qm_core::model::clip::LayoutAlign;
  FlexRoot bare;
  // The row has two kids, tied to slots 1 and 2. The root has no padding and no frame of its own,
  // so its frame can come from those slots alone.
  bare.node.row = true;
  bare.node.kids = {kid::Fixed{1, 10, 10}, kid::Text{2, 1, std::nullopt}};
  bare.at = {0.9f, 0.9f};
  bare.room = {0, 0, 1, 1};
  const std::map<std::uint32_t, SlotRect> slots = {
      {1, {0, 0, 100, 50}}, {2, {200, 100, 50, 50}}, {7, {5, 6, 7, 8}}};

  // Slots joined as they stand, wherever the anchor is.
  auto got = merge_root_frames(std::vector<FlexRoot>{bare}, slots, 1080, 1920);
  EXPECT_FALSE(got.incomplete);
  // The frame runs from the leftmost and topmost edges to the furthest right and bottom ones: 200
  // + 50 = 250 across and 100 + 50 = 150 down. Nothing is padded, so the anchor at 0.9 doesn't
  // move it.
  EXPECT_EQ(got.frames, (std::vector<SlotRect>{{0, 0, 250, 150}}));

  // Padded by 10 all round, centred on the canvas's middle.
  FlexRoot padded = bare;
  padded.node.pad = {10, 10, 10, 10};
  padded.at = {0.5f, 0.5f};
  padded.anchor_h = padded.anchor_v = LayoutAlign::center;
  got = merge_root_frames(std::vector<FlexRoot>{padded}, slots, 1080, 1920);
  // Padding makes the joined 250 × 150 into 270 × 170. Its centre goes to 540, 960, so x = 540 -
  // 135 = 405 and y = 960 - 85 = 875.
  EXPECT_EQ(got.frames, (std::vector<SlotRect>{{405, 875, 270, 170}}));

  // A least width wins over the joined one; the room's left edge wins when the box can't fit.
  FlexRoot wide = padded;
  wide.node.w = 2000;
  got = merge_root_frames(std::vector<FlexRoot>{wide}, slots, 1080, 1920);
  // Centring a width of 2000 would put x at 540 - 1000 = -460, which is moved to the left edge at
  // 0. The height and y stay as before.
  EXPECT_EQ(got.frames, (std::vector<SlotRect>{{0, 875, 2000, 170}}));

  // The root's own frame slot is taken unchanged; a root with no known slot ends the list.
  FlexRoot framed = padded;
  framed.node.frame = 7;
  FlexRoot lost;
  // Slot 9 isn't in the map, so this root has nothing to take a frame from.
  lost.node.kids = {kid::Fixed{9, 1, 1}};
  // The working root after the lost one gets no frame, so the list can be shorter than the roots.
  // Callers must look at incomplete before they pair the two up by index.
  got = merge_root_frames(std::vector<FlexRoot>{framed, lost, bare}, slots, 1080, 1920);
  EXPECT_TRUE(got.incomplete);
  EXPECT_EQ(got.frames, (std::vector<SlotRect>{{5, 6, 7, 8}}));
}

TEST(RecipeListSteps, FittedTextHeightsFollowTheListedLayers) {
  std::vector<qm_test::clips::Clip> clips(2);
  clips[0].transform.height = 0.25f;
  clips[1].transform.height = 0.5f;
  // A layer may be listed twice and is then measured twice. These clips have no text, so each
  // height is the clip's own share of 1000, and the result follows the list, not the clips.
  const std::vector<std::size_t> order = {1, 0, 1};
  EXPECT_EQ(fitted_text_heights(order, 1000, 1000, clips), (std::vector<float>{500, 250, 500}));
}

TEST(RecipeListSteps, IconMatchesGradeEveryIconInNameOrder) {
  using qm_core::catalog::Icon;
  // The map sorts by name, so "arrow-right" comes before "arrow-right-circle" although it is
  // written second. The bell has "right" as a keyword and not in its name.
  const std::map<std::string, Icon> icons = {{"arrow-right-circle", Icon{"", {}}},
                                             {"arrow-right", Icon{"", {}}},
                                             {"bell", Icon{"", {"right"}}}};
  const auto graded = [&](const char* typed) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& m :
         qm_core::catalog::icon_matches(icons, qm_core::model::catalog::icon_query(typed)))
      out.emplace_back(std::string(m.name), m.grade);
    return out;
  };
  using Got = std::vector<std::pair<std::string, int>>;
  // Grades run from best to worst: 0 for the exact name, 1 for a name that begins with what was
  // typed, 2 for a name that contains it, 3 for words found in another order or among the
  // keywords, and 4 for an empty query, which matches every icon. An icon that doesn't match is
  // left out.
  EXPECT_EQ(graded("arrow-right"), (Got{{"arrow-right", 0}, {"arrow-right-circle", 1}}));
  EXPECT_EQ(graded("right arrow"), (Got{{"arrow-right", 3}, {"arrow-right-circle", 3}}));
  EXPECT_EQ(graded(""), (Got{{"arrow-right", 4}, {"arrow-right-circle", 4}, {"bell", 4}}));
  EXPECT_EQ(graded("right"), (Got{{"arrow-right", 2}, {"arrow-right-circle", 2}, {"bell", 3}}));
  EXPECT_TRUE(graded("zebra").empty());
}

}  // namespace recipe_list_steps_test
