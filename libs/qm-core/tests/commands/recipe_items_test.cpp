// Item looks of the list and card recipes (what each item's node holds), the number-list
// readers of the chart recipes, the checklist counter label and fitting a text into its box.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/list_items.hpp"
#include "commands/recipe/node_makers.hpp"
#include "commands/recipe/text_fit.hpp"
#include "qm/core/flex/measure.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_items_test {

using namespace qm_core::commands::recipe;

// std::get throws std::bad_variant_access when the node is of another kind, so a recipe that
// builds the wrong kind fails its test here. The reference points into the node passed in, so that
// node must outlive it.
const RecipeStack& stack(const RecipeNode& n) { return std::get<RecipeStack>(n); }
const RecipeText& text(const RecipeNode& n) { return std::get<RecipeText>(n); }

TEST(RecipeItems, SplittingTitlesFromDetails) {
  // An item splits at its first colon and the blanks after it are dropped: "0:00: Intro" gives "0"
  // and "00: Intro". Without a colon the whole item is kept untrimmed, and whole_is_second decides
  // which half holds it. The flag changes nothing once there is a colon, as the third case shows.
  struct Case {
    const char* item;
    bool whole_is_second;
    std::pair<std::string, std::string> want;
  };
  const Case cases[] = {
      {"Plan the shot: Know your ending first", false, {"Plan the shot", "Know your ending first"}},
      {"  no colon  ", false, {"  no colon  ", ""}},
      {"0:00: Intro", true, {"0", "00: Intro"}},
      {" Intro ", true, {"", " Intro "}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_item(c.item, c.whole_is_second), c.want) << c.item;

  const std::vector<std::string> items = {"Plan: first", "Shoot"};
  const auto rows = numbered_rows(items, "#E7226C", 0.2f);
  ASSERT_EQ(rows.size(), 2u);
  // In each row kid 0 holds the number and kid 1 the words, title first. "Shoot" has no colon, so
  // all of it is the title.
  const auto& row = stack(rows[1]);
  EXPECT_FLOAT_EQ(row.delay, 0.2f);
  EXPECT_EQ(text(stack(row.kids[0]).kids[0]).text, "2");
  EXPECT_EQ(text(stack(row.kids[1]).kids[0]).text, "Shoot");
  EXPECT_TRUE(text(stack(row.kids[1]).kids[0]).shadow);
}

TEST(RecipeItems, CountdownTimelineAndStaggeredLooks) {
  const std::vector<std::string> three = {"a", "b", "c"};
  const auto count = countdown_rows(three, "#E7226C", 0.1f);
  std::vector<std::string> numbers, fills;
  for (const auto& r : count) {
    numbers.push_back(text(stack(r).kids[0]).text);
    fills.push_back(*stack(r).fill);
  }
  // Three items count down from 3 to 1. The accent colour falls on the last row, the one numbered
  // 1.
  EXPECT_EQ(numbers, (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(fills, (std::vector<std::string>{"#0E0F14C4", "#0E0F14C4", "#E7226C"}));

  // Every dot but the last has a connector under it.
  const auto line = timeline_rows(three, "#E7226C", 0.1f);
  std::vector<std::size_t> marks;
  for (const auto& r : line) marks.push_back(stack(stack(r).kids[1]).kids.size());
  EXPECT_EQ(marks, (std::vector<std::size_t>{2, 2, 1}));

  // There are fewer icon paths than cards, so the paths repeat: cards 3 and 4 take paths 0 and 1
  // again.
  const std::array<std::string, 3> paths = {"camera", "mic", "bulb"};
  const std::vector<std::string> five(5, "t: d");
  const auto cards = staggered_cards(five, paths, "#E7226C", 0.1f);
  std::vector<std::string> icons;
  std::vector<float> left;
  for (const auto& c : cards) {
    const auto& card = stack(stack(c).kids[0]);
    icons.push_back(std::get<node::Glyph>(stack(card.kids[0]).kids[0]).path);
    // Paddings run top, right, bottom, left, so index 3 is the left one. It grows by 28 a card,
    // which puts the fifth card at 4 × 28 = 112.
    left.push_back(stack(c).pad[3]);
  }
  EXPECT_EQ(icons, (std::vector<std::string>{"camera", "mic", "bulb", "camera", "mic"}));
  EXPECT_EQ(left, (std::vector<float>{0, 28, 56, 84, 112}));

  // Full upper-casing can make the text longer.
  const std::vector<std::string> sharp = {"straße", "weiß"};
  EXPECT_EQ(text(stack(band_lines(sharp, "#FFFFFF", 300)[0]).kids[0]).text, "STRASSE");
  // The band is filled with white here, so its words take a dark ink.
  EXPECT_EQ(text(stack(band_lines(sharp, "#FFFFFF", 300)[0]).kids[0]).color, "#10120C");
  EXPECT_EQ(text(stack(option_pills(sharp, "#101010")[1]).kids[0]).text, "WEISS");
  EXPECT_TRUE(dot_pill_items({}, "#FFFFFF", 0.1f).empty());
}

TEST(RecipeItems, CardItemLooks) {
  struct Platform {
    const char* name;
    const char* icon;
  };
  // Case is ignored, as "IPAD" shows. The last entry holds two known words, and "Windows" wins
  // over "tablet", so the order in which the words are tested matters.
  for (const Platform p : {Platform{"Tablet", "tablet"},
                           {"IPAD", "tablet"},
                           {"Web App", "globe"},
                           {"Phone", "smartphone"},
                           {"Gaming PC", "monitor"},
                           {"Windows tablet", "monitor"}})
    EXPECT_EQ(platform_icon(p.name), p.icon) << p.name;

  const std::array<std::string, 4> palette = {"#F59E0B", "#10B981", "#EC4899", "#8B5CF6"};
  const std::vector<std::string> letters = {"A", "B", "C", "D", "E"};
  // Four colours serve five avatars, so the fifth starts the palette again. The first avatar has
  // no left padding; the later ones have -14, which pulls each over the one before it.
  const auto avatars = initial_avatars(letters, 20, 48, palette, 10, 24);
  std::vector<std::string> fills;
  std::vector<float> pads;
  for (const auto& a : avatars) {
    fills.push_back(*stack(stack(a).kids[0]).fill);
    pads.push_back(stack(a).pad[3]);
  }
  EXPECT_EQ(fills,
            (std::vector<std::string>{"#F59E0B", "#10B981", "#EC4899", "#8B5CF6", "#F59E0B"}));
  EXPECT_EQ(pads, (std::vector<float>{0, -14, -14, -14, -14}));

  const auto bars = progress_bars(2, 100, "#E7226C");
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(recipe_node_size(bars[0]), (NodeSize{100, 6}));
  const std::vector<std::string> checks = {"Done"};
  const auto rows = checkbox_rows(checks, "#E7226C", "#111111");
  EXPECT_EQ(std::get<node::Panel>(stack(rows[0]).kids[0]).kids.size(), 2u);
}

TEST(RecipeItems, ButtonsStarsAndStoreBadges) {
  EXPECT_EQ(on_accent_text_color("#FFFFFF"), "#14151A");
  EXPECT_EQ(on_accent_text_color("#2F6BFF"), "#FFFFFF");
  // A first argument of 0 leaves the text empty, while 4 still gives five star characters, so the
  // text length can't be read as that number.
  EXPECT_EQ(recipe_stars_node(0, 20).text, "");
  EXPECT_EQ(recipe_stars_node(4, 20).text, "\u2605\u2605\u2605\u2605\u2605");

  // Side 0 puts the icon after the words, 1 puts it before them and 2 leaves it out, so the row
  // then has one kid.
  struct Side {
    std::uint8_t side;
    std::size_t kids;
    bool icon_first;
  };
  for (const Side c : {Side{0, 2, false}, Side{1, 2, true}, Side{2, 1, false}}) {
    const RecipeStack b = recipe_button_node("Go", {"arrow-right", c.side}, "#2F6BFF", 16, 16, 10,
                                             20, 12, 200, "#FFFFFF", false);
    const auto& row = stack(b.kids[0]);
    // The cast to int makes gtest print a number; a std::uint8_t would be streamed as a character.
    ASSERT_EQ(row.kids.size(), c.kids) << int(c.side);
    EXPECT_EQ(std::holds_alternative<node::Icon>(row.kids[0]), c.icon_first) << int(c.side);
    EXPECT_EQ(b.pad, (std::array<float, 4>{10, 20, 10, 20}));
  }
  // With the last argument true the button takes the given 200 as its width, even though it has no
  // icon.
  EXPECT_EQ(recipe_button_node("Go", {}, "#000000", 16, 16, 10, 20, 12, 200, "#FFFFFF", true).w,
            200);

  const std::vector<StoreEntry> stores = {{"Get it on", "Play", "play"}};
  // These are copies, because the vector each badge comes from is gone at the end of the line. A
  // reference would dangle in the checks below.
  const auto light = stack(store_badges_light(stores, true)[0]);
  const auto dark = stack(store_badges_dark(stores, true)[0]);
  EXPECT_EQ(light.fill, "#FFFFFF");
  EXPECT_EQ(dark.fill, "#000000");
  EXPECT_EQ(dark.border->first, "#A6A6A6");
  EXPECT_EQ(light.w, 226);
  EXPECT_FALSE(stack(store_badges_dark(stores, false)[0]).w);
  // The badge is the first and sole entry, yet its logo node is called store_2_logo, so the name
  // doesn't follow the position in the list.
  EXPECT_EQ(stack(stack(dark.kids[0]).kids[0]).name, "store_2_logo");

  // Without options both default stores appear. A store option of blanks removes its badge, and a
  // logo option puts its own key, not the file name it holds, in the icon's place.
  RecipeAdd args;
  EXPECT_EQ(store_badge_specs(args),
            (std::vector<StoreBadgeSpec>{{"Download on", "Your store", "smartphone"},
                                         {"Get it on", "Second store", "play"}}));
  args.options["store_2"] = nlohmann::json("  ");
  args.options["store_1_logo"] = nlohmann::json("logo.png");
  EXPECT_EQ(store_badge_specs(args),
            (std::vector<StoreBadgeSpec>{{"Download on", "Your store", "store_1_logo"}}));
}

TEST(RecipeItems, WordSizesFitTheLine) {
  struct Case {
    std::string word;
    std::size_t index, highlighted;
    float width, want;
  };
  const Case cases[] = {
      {"ab", 0, 5, 660, 95},       // fits: 500 is larger than 95
      {"ab", 0, 5, 66, 50},        // the line is the limit
      {"ab", 1, 5, 660, 60},       // odd words are smaller
      {"ab", 2, 2, 6600, 150},     // the highlighted word is larger
      {"", 0, 5, 33, 50},          // an empty word counts one character
  };
  // The index belongs to the first word of the list passed in. The base is 100: even words get 95,
  // odd ones 60 and the highlighted one 150, each cut to what the line allows. The limits fit a
  // character width of 0.66 of the size: 66 / (2 × 0.66) = 50, and 33 / (1 × 0.66) = 50 for the
  // empty word.
  for (const Case& c : cases) {
    const std::vector<std::string> one = {c.word};
    EXPECT_NEAR(word_sizes(one, c.index, c.highlighted, 100, c.width)[0], c.want, 1e-3)
        << c.word << c.index;
  }
}

TEST(RecipeItems, NumberListsReadWhatTheyCan) {
  // The result has four places whatever the text holds. The unreadable x, the negative -2 and the
  // missing fourth value all come back as nullopt, and the values after a bad one keep their
  // places.
  const auto values = parse_value_list("3, x, -2", 4);
  EXPECT_EQ(values,
            (std::vector<std::optional<float>>{3, std::nullopt, std::nullopt, std::nullopt}));
  float max = 1;
  // An empty or missing entry takes the fallback 7, and the running maximum rises from 1 to 7
  // because fallbacks count too.
  EXPECT_EQ(parse_chart_points("5,,2", 4, 7, max), (std::vector<float>{5, 7, 2, 7}));
  EXPECT_EQ(max, 7);
  // Unreadable text becomes 0, not the fallback. A maximum that starts as NaN is replaced by the
  // first point rather than spoiling the comparison.
  float nan_max = std::nanf("");
  EXPECT_EQ(parse_chart_points("x", 1, 7, nan_max), (std::vector<float>{0}));
  EXPECT_EQ(nan_max, 0);
}

TEST(RecipeItems, CounterLabelsAndTextFitting) {
  const auto label = recipe_counter_label(3, 5);
  EXPECT_EQ(text(label.node).text, "3 of 5");
  // The label is placed by its right edge, which sits at 44, so x depends on the measured width of
  // the text.
  EXPECT_NEAR(label.x + recipe_node_size(label.node).w, 44, 1e-4);

  using qm_core::model::clip::TextContent;
  std::vector<qm_test::clips::Clip> clips(3);
  const auto words = [](const char* t, float size) {
    TextContent c;
    c.text = t;
    c.size = size;
    c.weight = 400;
    return qm_core::model::clip::ClipContent{c};
  };
  clips[0].content = words("Hi", 20);
  clips[0].transform.width = 1;
  // Clip 2 gets no content, for the case at the end where there is no text to fit.
  clips[2].transform.height = 0.25f;
  // A one-line text twice as wide as its box gets 0.49 of its size.
  clips[1].content = words("A wide line of words", 40);
  // The run repeats the clip's text, size and weight, with a line height of 1.2. If they differed,
  // the width measured here would not be the one the fitting works from.
  qm_core::flex::measure::TextRun run;
  run.text = "A wide line of words";
  run.size = 40;
  run.weight = 400;
  run.line_height = 1.2f;
  const float wide = qm_core::flex::measure::measure_text(run, false, 0).width;
  // Clip widths are fractions of the canvas, here 1000 wide, so the box is exactly half as wide as
  // the text. Half the size with 2 % to spare gives 0.5 × 0.98 = 0.49.
  clips[1].transform.width = wide / 2 / 1000;
  fit_text_clip(1000, 1000, clips, 1);
  EXPECT_NEAR(std::get<TextContent>(*clips[1].content).size, 0.49f * 40, 1e-3);
  // Text that fits keeps its size and isn't enlarged to fill the box. The height returned is one
  // line with some slack: 20 × 1.2 × 1.04 + 1 = 25.96.
  const float h0 = fit_text_clip(1000, 1000, clips, 0);
  EXPECT_FLOAT_EQ(std::get<TextContent>(*clips[0].content).size, 20);
  EXPECT_NEAR(h0, 20 * 1.2f * 1.04f + 1, 1e-3);
  // A clip without text returns its own height in pixels, 0.25 × 1000.
  EXPECT_FLOAT_EQ(fit_text_clip(1000, 1000, clips, 2), 250);
}

}  // namespace recipe_items_test
