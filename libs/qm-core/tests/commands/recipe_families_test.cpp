// The card, camera, transition and closing recipe families at the edges of their rules: item
// lists that wrap, highlighted rows, word timing, counters, cover and uncover timing and the
// colours picked for legibility.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "commands/recipe/build_recipe.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_families_test {

using namespace qm_core::commands::recipe;
using namespace qm_test::clips;
using qm_core::model::clip::GeneratorContent;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;

struct Built {
  Project project = qm_test::clips::project({});
  RecipeBuilder b;
};

// Runs one recipe on a fresh project and hands back the builder holding its clips. Duration is in
// seconds and aspect is width over height. The recipe is also copied into args, so the field and
// the argument always agree.
Built build(Recipe r, RecipeAdd args, float duration = 3, float aspect = 16.0f / 9) {
  Built out;
  out.b.project = &out.project;
  out.b.duration = duration;
  out.b.aspect = aspect;
  args.recipe = r;
  build_recipe(r, out.b, args);
  return out;
}

RecipeAdd with_words(std::vector<std::string> words) {
  RecipeAdd a;
  a.words = std::move(words);
  return a;
}

// Null both when the clip has no content and when its content isn't text. The pointer leads into
// the clip itself, so it lasts only as long as that clip.
const TextContent* text_of(const Clip& c) {
  return c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
}
// Keeps the builder's clip order, which lets tests index words by position. The pointers refer
// into x.b.clips, so x has to be a named object that outlives them.
std::vector<const Clip*> titles(const Built& x) {
  std::vector<const Clip*> out;
  for (const Clip& c : x.b.clips)
    if (text_of(c)) out.push_back(&c);
  return out;
}
double secs_of(Time t) { return static_cast<double>(t.us) / 1e6; }
// Group parts run from the outermost to the innermost, so back() is the item's own group while
// parts.at(0) is, for example, its column. A clip with no group gives an empty string.
std::string inner_group(const Clip& c) {
  return c.group && !c.group->parts.empty() ? c.group->parts.back().name : "";
}
// Picks out one property's keys as (seconds, value) pairs in stored order, so an index counts only
// keys of that property.
std::vector<std::pair<double, float>> keys_of(const Clip& c, AnimProp p) {
  std::vector<std::pair<double, float>> out;
  for (const auto& k : c.keyframes)
    if (k.property == p) out.push_back({secs_of(k.time), k.value});
  return out;
}

TEST(CardRecipes, WallsListsAndRows) {
  // Three items repeat down each column in the order (7c + m) mod 3.
  const Built wall = build(Recipe::waterfall_wall, with_words({"a", "b", "c"}));
  std::vector<std::string> col0, col1;
  for (const Clip* t : titles(wall)) {
    // Only text clips reach this loop, so each card contributes its label once and the bars are
    // skipped.
    const std::string column = t->group->parts.at(0).name;
    if (column == "Column 1") col0.push_back(text_of(*t)->text);
    if (column == "Column 2") col1.push_back(text_of(*t)->text);
  }
  // Column 0 starts at item 0; column 1 starts at 7 mod 3 = 1, which is "b". Both hold seven cards
  // and wrap back to the first item.
  EXPECT_EQ(col0, (std::vector<std::string>{"a", "b", "c", "a", "b", "c", "a"}));
  EXPECT_EQ(col1, (std::vector<std::string>{"b", "c", "a", "b", "c", "a", "b"}));
  // Every card height leaves room for all three bars: 28 cards, 28 labels, 84 bars, a camera.
  EXPECT_EQ(wall.b.clips.size(), 28u + 28 + 84 + 1);
  EXPECT_EQ(wall.b.clips.back().label, "Camera");

  // Ten items make the pitch 0.08 instead of 0.16.
  std::vector<std::string> ten(10, "x");
  const Built list = build(Recipe::list_reveal, with_words(ten));
  // A card takes 0.84 of its pitch, so here 0.84 * 0.08 = 0.0672 of the canvas height.
  EXPECT_NEAR(list.b.clips.at(0).transform.height, 0.84f * 0.08f, 1e-6);
  EXPECT_EQ(inner_group(list.b.clips.at(0)), "Item 1 \u00B7 x");

  // The accent card is added last, so it is on top.
  const Built stack = build(Recipe::card_stack, {});
  const auto& top = std::get<ShapeContent>(*stack.b.clips.back().content);
  EXPECT_EQ(top.fill, stack.b.accent);

  // The highlighted row: the subtitle's item, else the fourth from the end (the first of
  // fewer than four).
  struct Case {
    std::vector<std::string> words;
    std::optional<std::string> subtitle;
    std::string highlighted;
  };
  // With six items and no match the index is 6 - 4 = 2, which is "c". A matching subtitle
  // overrides that, and two items fall back to the first.
  const Case cases[] = {
      {{"a", "b", "c", "d", "e", "f"}, "nothing", "c"},
      {{"a", "b", "c", "d", "e", "f"}, "e", "e"},
      {{"a", "b"}, std::nullopt, "a"},
  };
  for (const Case& c : cases) {
    RecipeAdd a = with_words(c.words);
    a.subtitle = c.subtitle;
    const Built rows = build(Recipe::scroll_brake, a);
    std::vector<std::string> stroked;
    for (const Clip& clip : rows.b.clips)
      if (const auto* s = clip.content ? std::get_if<ShapeContent>(&*clip.content) : nullptr)
        if (s->stroke) stroked.push_back(inner_group(clip));
    // Exactly one shape may carry a stroke, as that is what marks the highlighted row. This stops
    // the test before stroked[0] is read from an empty list.
    ASSERT_EQ(stroked.size(), 1u);
    // Only the end of the group name is compared, since the item's text comes last in it.
    EXPECT_EQ(stroked[0].substr(stroked[0].size() - c.highlighted.size()), c.highlighted);
  }
}

TEST(CameraRecipes, WordsChartsAndPointers) {
  // A single word stays up for the full three seconds.
  const Built one = build(Recipe::fly_through, with_words({"go"}), 3);
  EXPECT_NEAR(secs_of(titles(one)[0]->duration), 3, 1e-6);
  const Built ten = build(Recipe::fly_through, with_words(std::vector<std::string>(10, "w")), 3);
  const auto words = titles(ten);
  ASSERT_EQ(words.size(), 10u);
  // Ten words in three seconds start 0.24 apart, so the last one starts at 2.16 and still has 0.84
  // seconds left.
  for (std::size_t i = 0; i < 10; ++i) EXPECT_NEAR(secs_of(words[i]->start), 0.24 * i, 1e-5);

  struct Donut {
    float value;
    float share;
    double to;
  };
  // A value above 1 is clamped, so 1.4 draws a full ring and counts to 100. 0.723 keeps its exact
  // share in the ring, but the counter ends on the whole number 72.
  for (const Donut d : {Donut{1.4f, 1, 100}, Donut{0.723f, 0.723f, 72}}) {
    RecipeAdd a;
    a.values = {d.value};
    const Built x = build(Recipe::donut_stat, a);
    EXPECT_EQ(std::get<GeneratorContent>(*x.b.clips[0].content).values,
              std::vector<float>{d.share});
    EXPECT_EQ(
        std::get<qm_core::model::clip::text_effect::Counter>(*text_of(x.b.clips[1])->effect).to,
        d.to);
  }
  // With no values given, the chart is still one clip and its value list stays empty.
  const Built bars = build(Recipe::bar_chart, {});
  ASSERT_EQ(bars.b.clips.size(), 1u);
  EXPECT_TRUE(std::get<GeneratorContent>(*bars.b.clips[0].content).values.empty());

  struct Tag {
    const char* accent;
    const char* ink;
  };
  // The label's ink depends on the accent behind it: dark on white, white on the stronger colour.
  for (const Tag t : {Tag{"#FFFFFF", "#111111"}, Tag{"#E7226C", "#FFFFFF"}}) {
    // Set up by hand because build() takes no accent, and the accent must be in place before
    // build_recipe runs.
    Built x;
    x.b.project = &x.project;
    x.b.accent = t.accent;
    RecipeAdd a;
    build_recipe(Recipe::select_cursor, x.b, a);
    const Clip* name = titles(x)[0];
    EXPECT_EQ(text_of(*name)->text, "You");
    EXPECT_EQ(text_of(*name)->color, t.ink) << t.accent;
    // Transform widths are fractions of the canvas, so multiplying by canvas_w() gives the label's
    // width in canvas units.
    EXPECT_NEAR(name->transform.width * x.b.canvas_w(), 85.2f, 1e-3);
  }
}

TEST(TransitionRecipes, CoverUncoverAndSlats) {
  const Built wipe = build(Recipe::wipe, {}, 0.8f);
  ASSERT_EQ(wipe.b.clips.size(), 2u);
  // The cover takes half of the 0.8 seconds. Whole microseconds are compared, so the uncover must
  // start exactly where the cover ends, with no gap or overlap.
  EXPECT_EQ(wipe.b.clips[0].duration.us, 400000);
  EXPECT_EQ(wipe.b.clips[1].start.us, wipe.b.clips[0].start.us + wipe.b.clips[0].duration.us);
  EXPECT_TRUE(wipe.b.clips[1].reveal->invert);

  const Built slats = build(Recipe::blinds_slice, {}, 1.2f);
  ASSERT_EQ(slats.b.clips.size(), 9u);
  // Index 8 is the last of the nine slats, and its final key at 1.1667 still falls within the 1.2
  // seconds.
  const auto last = keys_of(slats.b.clips[8], AnimProp::RotateY);
  ASSERT_EQ(last.size(), 5u);
  EXPECT_NEAR(last[1].first, 0.2667, 1e-3);
  EXPECT_NEAR(last[4].first, 1.1667, 1e-3);

  EXPECT_EQ(build(Recipe::aurora, {}).b.clips.size(), 1u);
  RecipeAdd titled;
  titled.text = "Hello";
  EXPECT_EQ(build(Recipe::aurora, titled).b.clips.size(), 2u);

  // The side lines are as long as 0.9 of the rect's height.
  const Built frame = build(Recipe::frame_draw, {});
  ASSERT_EQ(frame.b.clips.size(), 4u);
  // A side line is a horizontal line turned by 90 degrees, so its length is a fraction of the
  // canvas width. Dividing by the aspect converts it: 0.9 / (16 / 9) = 0.50625, which on a 1920 by
  // 1080 canvas is 972, or 0.9 of 1080.
  EXPECT_NEAR(frame.b.clips[1].transform.width, 0.9f / (16.0f / 9), 1e-6);
  EXPECT_EQ(frame.b.clips[1].transform.rotation, 90);
  EXPECT_NEAR(secs_of(frame.b.clips[3].start), 0.6, 1e-6);

  const Built spot = build(Recipe::spotlight, {});
  // Exact equality works here because 600000 / 1e6 gives the same double as the literal 0.6.
  EXPECT_EQ(keys_of(spot.b.clips[0], AnimProp::Reveal).back(),
            (std::pair<double, float>{0.6, 0.18f}));
}

TEST(ClosingRecipes, ButtonsWordsAndDigits) {
  // A subtitle of only spaces is not the same as a missing one: the missing one falls back to the
  // button text "Get started".
  RecipeAdd blank;
  blank.subtitle = "   ";
  const Built quiet = build(Recipe::outro_cta, blank);
  EXPECT_EQ(quiet.b.clips.size(), 2u);
  const Built cta = build(Recipe::outro_cta, {});
  EXPECT_EQ(inner_group(cta.b.clips.back()), "Button \u00B7 Get started");

  struct Punch {
    std::size_t words;
    double each, punch;
  };
  // Words share the three seconds equally: 3 / 2 = 1.5 and 3 / 20 = 0.15. The punch lasts 0.25
  // seconds unless the word is shorter, and then it is cut to the word's own 0.15.
  for (const Punch p : {Punch{2, 1.5, 0.25}, Punch{20, 0.15, 0.15}}) {
    const Built x =
        build(Recipe::word_punch, with_words(std::vector<std::string>(p.words, "w")), 3);
    ASSERT_EQ(x.b.clips.size(), p.words);
    EXPECT_NEAR(secs_of(x.b.clips[1].duration), p.each, 1e-6);
    EXPECT_NEAR(keys_of(x.b.clips[1], AnimProp::Scale)[1].first, p.punch, 1e-6);
    // Neighbouring words must differ in colour.
    EXPECT_NE(text_of(x.b.clips[0])->color, text_of(x.b.clips[1])->color);
  }

  // Three digits share 1.8 seconds, 0.6 each, so the third starts at 2 * 0.6 = 1.2. Within the
  // first digit, the second scale key is at 0.3 and the third opacity key at 0.48, both before its
  // slot ends.
  const Built count = build(Recipe::countdown, {}, 1.8f);
  ASSERT_EQ(count.b.clips.size(), 3u);
  EXPECT_NEAR(secs_of(count.b.clips[2].start), 1.2, 1e-6);
  EXPECT_NEAR(keys_of(count.b.clips[0], AnimProp::Scale)[1].first, 0.3, 1e-6);
  EXPECT_NEAR(keys_of(count.b.clips[0], AnimProp::Opacity)[2].first, 0.48, 1e-6);

  // The second clip appears only when a subtitle is given; there is no default text as there is
  // for the button.
  EXPECT_EQ(build(Recipe::logo_reveal, {}).b.clips.size(), 1u);
  RecipeAdd tagged;
  tagged.subtitle = "since 1999";
  EXPECT_EQ(build(Recipe::logo_reveal, tagged).b.clips.size(), 2u);
}

}  // namespace recipe_families_test
