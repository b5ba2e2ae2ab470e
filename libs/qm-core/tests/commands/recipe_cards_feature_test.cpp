// The feature card: where each layout puts its words on the canvas, what it draws behind them,
// how its options read, and the greedy line breaking of the stepped blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/feature_display.hpp"
#include "commands/recipe/node.hpp"
#include "support/clip_fixtures.hpp"
#include "support/recipe_build.hpp"

namespace recipe_cards_feature_test {

using namespace qm_core::commands::recipe;
using namespace qm_test::clips;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;

// RecipeBuild takes this struct as its template argument, so a chain like option(...).run() can
// reach the run() below. Set the options first: run() builds from args as they stand at that
// moment, and the tests then read the clips left in b.
struct Build : qm_test::recipes::RecipeBuild<Build> {
  explicit Build(float aspect = 16.0f / 9) : RecipeBuild(Recipe::feature_display, aspect, 4) {}
  Build& run() {
    build_feature_display(b, args);
    return *this;
  }
  // Placement scale: canvas px per design unit.
  float scale() const {
    // Landscape designs are drawn on 462 x 260 units and portrait ones on 360 x 640; taking the
    // smaller ratio keeps the whole design on the canvas. At 1920 x 1080 that is min(4.156, 4.154)
    // = 4.154 px per unit, at 1080 x 1920 both ratios are 3. A square canvas counts as landscape.
    const bool P = b.aspect < 1;
    return std::min(b.canvas_w() / (P ? 360.0f : 462.0f), b.canvas_h() / (P ? 640.0f : 260.0f));
  }
  // Dereferences the clip without a check, so the text has to be on the canvas; assert text(s)
  // first where that is in doubt.
  const TextContent& words(std::string_view s) const {
    return std::get<TextContent>(*text(s)->content);
  }
  // The union of the layers' boxes in canvas px: left, top, right, bottom.
  std::array<float, 4> bounds() const {
    // Transforms are fractions of the canvas, hence the scaling by width and height. The start
    // values are inside out, so the first clip sets all four edges; with no clips they come back
    // as they are.
    std::array<float, 4> r{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                           -1e9f, -1e9f};
    for (const Clip& c : b.clips) {
      const auto& t = c.transform;
      r[0] = std::min(r[0], t.x * b.canvas_w());
      r[1] = std::min(r[1], t.y * b.canvas_h());
      r[2] = std::max(r[2], (t.x + t.width) * b.canvas_w());
      r[3] = std::max(r[3], (t.y + t.height) * b.canvas_h());
    }
    return r;
  }
};

const char* const kHeading = "Cut with one prompt";
const char* const kDescription =
    "Describe the edit you want and Quillmont makes it, with every change still yours.";

// A missing style, one of the wrong kind and a name in the wrong case all have to give the same
// card. Its margin is 36 units, so at 4.154 px per unit the left edge falls near 149.5 px and the
// bottom edge near 930.5 px.
TEST(FeatureCard, DefaultsHangFromTheBottomLeftInOneGroup) {
  for (const nlohmann::json& style :
       {nlohmann::json(), nlohmann::json(7), nlohmann::json("Classic_Stack")}) {
    Build f;
    if (!style.is_null()) f.option("style", style);
    f.run();
    ASSERT_TRUE(f.text(kHeading)) << style.dump();
    ASSERT_TRUE(f.text(kDescription));
    EXPECT_EQ(f.words(kHeading).color, "#FFFFFF");
    // Compared exactly, so the builder has to arrive at the very float that 31 * scale() gives,
    // about 128.8 px.
    EXPECT_EQ(f.words(kHeading).size, 31 * f.scale());
    const auto r = f.bounds();
    EXPECT_NEAR(r[0], 36 * f.scale(), 1);
    EXPECT_NEAR(r[3], 1080 - 36 * f.scale(), 1);
    for (const Clip& c : f.b.clips) EXPECT_EQ(c.group->parts.front().name, "Feature");
  }
}

TEST(FeatureCard, AppIconTileIsThePictureOrAnIconOnAWhiteSquare) {
  struct Case {
    float aspect, side, radius;
  };
  // The radius is 0.26 of the side in both cases: 44 * 0.26 = 11.44 and 58 * 0.26 = 15.08. In
  // pixels the tile is 44 * 4.154 = 182.8 wide on 16:9 and 58 * 3 = 174 on 9:16.
  for (const Case& c : {Case{16.0f / 9, 44, 11.44f}, Case{9.0f / 16, 58, 15.08f}}) {
    Build plain(c.aspect);
    plain.option("style", "icon_top").run();
    const auto tiles = plain.shapes("#FFFFFF");
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_NEAR(tiles[0]->transform.width * plain.b.canvas_w(), c.side * plain.scale(), 0.5);
    EXPECT_NEAR(std::get<ShapeContent>(*tiles[0]->content).corner_radius, c.radius * plain.scale(),
                0.01);
    // Given a picture, the white square must not be drawn at all, and the clip that shows media 7
    // takes over its side length.
    Build pictured(c.aspect);
    pictured.option("style", "icon_top").option("app_icon", mid(7).to_string()).run();
    EXPECT_TRUE(pictured.shapes("#FFFFFF").empty());
    const auto pic = std::find_if(pictured.b.clips.begin(), pictured.b.clips.end(),
                                  [](const Clip& x) { return x.media_id == mid(7); });
    ASSERT_NE(pic, pictured.b.clips.end());
    EXPECT_NEAR(pic->transform.width * pictured.b.canvas_w(), c.side * pictured.scale(), 0.5);
  }
}

TEST(FeatureCard, TextOptions) {
  struct Case {
    const char* style;
    nlohmann::json key_value;  // [key, value], or null
    const char* shows;
    const char* hides;
  };
  const Case cases[] = {
      {"feature_tag", {"tag", "new"}, "NEW", "new"},
      {"feature_tag", nullptr, "NEW FEATURE", nullptr},
      {"condensed_bold", nullptr, "CUT WITH ONE PROMPT", kHeading},
      {"mono_terminal", nullptr, "> Cut with one prompt", kHeading},
      {"stat_feature", {"stat", "42%"}, "42%", "00h"},
      {"number_step", nullptr, "01", nullptr},
      // A heading of the wrong kind reads as empty; the description still shows.
      {"classic_stack", {"heading", 3}, kDescription, kHeading},
  };
  for (const Case& c : cases) {
    Build f;
    f.option("style", c.style);
    // A pair such as {"tag", "new"} becomes a JSON array, because nlohmann makes an object only
    // from elements that are themselves [string, value] pairs. A nullptr entry becomes JSON null,
    // so the option stays unset and the row tests the default.
    if (c.key_value.is_array()) f.option(c.key_value[0].get<std::string>().c_str(), c.key_value[1]);
    f.run();
    EXPECT_TRUE(f.text(c.shows)) << c.style << " " << c.shows;
    // Checking the absent text proves a replacement: "NEW" must stand instead of "new", not beside
    // it.
    if (c.hides) {
      EXPECT_FALSE(f.text(c.hides)) << c.style << " " << c.hides;
    }
  }
  // condensed_bold leaves the description as given; a tag of the wrong kind shows no pill.
  Build bold;
  bold.option("style", "condensed_bold").run();
  EXPECT_TRUE(bold.text(kDescription));
  Build tag;
  tag.option("style", "feature_tag").option("tag", 5).run();
  EXPECT_TRUE(tag.shapes("#2F6BFF").empty());
  // Nothing to show at all: the sample heading stands in.
  Build blank;
  // A text of spaces counts as blank, and both texts have to be blank for the sample to appear. In
  // the {"heading", 3} row above the description still shows, so no sample heading is added.
  blank.option("heading", "").option("description", " ").run();
  EXPECT_TRUE(blank.text(kHeading));
}

TEST(FeatureCard, NumbersAndStatsStayOnOneLine) {
  const std::string wide(30, '9');
  for (const char* style : {"stat_feature", "number_step"}) {
    Build f;
    f.option("style", style)
        .option(std::string(style) == "stat_feature" ? "stat" : "number", wide)
        .run();
    const Clip* c = f.text(wide);
    ASSERT_TRUE(c) << style;
    const float size = f.words(wide).size;
    // The box height gives away the number of lines: one line stays below 1.7 times the font size,
    // while two lines at a line height of 1 would already need 2 times.
    EXPECT_LT(c->transform.height * 1080, 1.7f * size) << style;
    // The words beside it still wrap at a readable width.
    const Clip* d = f.text(kDescription);
    ASSERT_TRUE(d);
    // 100 units are about 415 px, so a long number may not squeeze the description into a sliver.
    EXPECT_GT(d->transform.width * 1920, 100 * f.scale()) << style;
  }
}

TEST(FeatureCard, PlacementsOfTheOtherCorners) {
  Build right;
  right.option("style", "right_aligned").run();
  // The default margin mirrored: the right edge belongs at 1920 - 149.5 = 1770.5 px.
  EXPECT_NEAR(right.bounds()[2], 1920 - 36 * right.scale(), 1);
  EXPECT_NEAR(right.bounds()[3], 1080 - 36 * right.scale(), 1);
  EXPECT_EQ(right.words(kHeading).align, qm_core::model::clip::TextAlign::right);
  const auto bar = right.shapes("#2F6BFF");
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_GT(bar[0]->transform.x, right.text(kHeading)->transform.x);

  Build tall(9.0f / 16);
  tall.option("style", "centered_serif").run();
  // On 9:16 the block hangs from a fixed top, 186 units * 3 = 558 px, rather than being centred by
  // height.
  EXPECT_NEAR(tall.bounds()[1], 186 * tall.scale(), 1);
  Build wide;
  wide.option("style", "centered_serif").run();
  const auto r = wide.bounds();
  // The height is held to 2 px but the sideways centre only to 0.1 * 1920 = 192 px, enough to tell
  // a centred block from one hung at an edge.
  EXPECT_NEAR((r[1] + r[3]) / 2, 540, 2);
  EXPECT_NEAR((r[0] + r[2]) / 2, 960, 0.1 * 1920);
}

TEST(FeatureCard, PanelLayouts) {
  // The band and its strip span the canvas: along the bottom on 16:9, from 120 units down on 9:16.
  Build wide;
  wide.option("style", "bottom_band").run();
  for (const auto* fill : {"#000000D9", "#2F6BFF"}) {
    const auto s = wide.shapes(fill);
    ASSERT_EQ(s.size(), 1u) << fill;
    EXPECT_NEAR(s[0]->transform.x, 0, 1e-3);
    EXPECT_NEAR(s[0]->transform.width, 1, 1e-3);
  }
  EXPECT_NEAR(wide.bounds()[3], 1080, 1);
  Build tall(9.0f / 16);
  tall.option("style", "bottom_band").run();
  // 120 units * 3 = 360 px from the top.
  EXPECT_NEAR(tall.shapes("#2F6BFF")[0]->transform.y * 1920, 120 * tall.scale(), 1);

  // Only the white card casts a drop shadow; the glass card has no fill of its own.
  for (const char* style :
       {"white_card", "brand_card", "frosted_glass", "tab_lower_third", "staircase"}) {
    Build f;
    f.option("style", style).run();
    std::size_t shadowed = 0;
    // content is optional, so it is tested before get_if looks for a shape; clips without content
    // and texts are passed over.
    for (const Clip& c : f.b.clips)
      if (const auto* s = c.content ? std::get_if<ShapeContent>(&*c.content) : nullptr;
          s && s->shadow)
        ++shadowed;
    EXPECT_EQ(shadowed, std::string(style) == "white_card" ? 1u : 0u) << style;
  }
  Build glass;
  glass.option("style", "frosted_glass").run();
  EXPECT_EQ(glass.shapes("#0E0F14B8").size(), 1u);
  EXPECT_TRUE(glass.shapes("#FFFFFF").empty());

  // Brand card ink follows the accent.
  Build light;
  // The accent goes on both the builder and the args, since build_feature_display is handed both
  // and they have to agree.
  light.b.accent = "#FFFFFF";
  light.args.accent = "#FFFFFF";
  light.option("style", "brand_card").run();
  EXPECT_EQ(light.words(kHeading).color, "#14151A");
  Build blue;
  blue.option("style", "brand_card").run();
  EXPECT_EQ(blue.words(kHeading).color, "#FFFFFF");
}

TEST(FeatureCard, HighlighterSplitsThePortraitHeading) {
  struct Case {
    const char* heading;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      {"one two three four five", {"one two three", "four five"}},
      {"single", {"single"}},
      {"  ", {}},
  };
  // Texts are gathered in clip order without the description, so the order of the blocks is
  // checked too. Five words split three and two. The blank heading gives no block and no sample
  // heading, because the default description is still there to show.
  for (const Case& c : cases) {
    Build f(9.0f / 16);
    f.option("style", "highlighter").option("heading", c.heading).run();
    std::vector<std::string> got;
    for (const Clip& clip : f.b.clips)
      if (const auto* t = clip.content ? std::get_if<TextContent>(&*clip.content) : nullptr;
          t && t->text != kDescription)
        got.push_back(t->text);
    EXPECT_EQ(got, c.blocks) << c.heading;
  }
  Build wide;
  wide.option("style", "highlighter").option("heading", "one two three four five").run();
  EXPECT_TRUE(wide.text("one two three four five"));
}

TEST(FeatureCard, WrapTextLinesFillsLinesGreedily) {
  const RecipeText style = [] {
    RecipeText t = recipe_text_node("", 800, "#0A0A0A", 36);
    t.font = "Archivo";
    return t;
  }();
  const auto width = [&](const std::string& s) {
    RecipeText t = style;
    t.text = s;
    return recipe_node_size(t).w;
  };
  const std::string text = "Cut with one prompt and watch every frame follow along";
  // 259 bounds the lines from both sides: a line of several words may not measure more, and with
  // the next word added it must. Together the checks catch a break that comes too late or too
  // early.
  const auto lines = wrap_text_lines(text, style);
  ASSERT_GE(lines.size(), 2u);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    joined += (i ? " " : "") + lines[i];
    // A line of one word is exempt, since a word is not broken even when it is too wide, as the
    // forty W's below show.
    if (lines[i].find(' ') != std::string::npos) {
      EXPECT_LE(width(lines[i]), 259) << lines[i];
    }
    // The next line's first word would not have fitted.
    if (i + 1 < lines.size()) {
      // From a next line "every frame" this takes "every"; a next line without a space gives npos,
      // and substr then takes it whole.
      EXPECT_GT(width(lines[i] + " " + lines[i + 1].substr(0, lines[i + 1].find(' '))), 259);
    }
  }
  // Getting the text back shows that no word was lost, doubled or cut.
  EXPECT_EQ(joined, text);
  EXPECT_EQ(wrap_text_lines(std::string(40, 'W'), style),
            (std::vector<std::string>{std::string(40, 'W')}));
  EXPECT_TRUE(wrap_text_lines(" \t ", style).empty());
}

TEST(FeatureCard, EveryLayoutStaysWhereItsLayoutPutsIt) {
  // The names come from feature_display_layouts(), so a layout added there is tested on both
  // canvases without a change here.
  for (const std::string_view layout : feature_display_layouts())
    for (const float aspect : {16.0f / 9, 9.0f / 16}) {
      SCOPED_TRACE(std::string(layout) + (aspect < 1 ? " tall" : " wide"));
      Build f(aspect);
      f.option("style", std::string(layout)).run();
      EXPECT_EQ(f.b.roots.size(), 1u);
      qm_test::recipes::expect_layout_fixed_point(f.b);
    }
}

}  // namespace recipe_cards_feature_test
