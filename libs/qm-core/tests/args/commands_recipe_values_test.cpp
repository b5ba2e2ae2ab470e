/*
 * Pins down how the Recipe enumeration looks from outside: its snake_case JSON string, its schema
 * entry and its UpperCamelCase display name. The tests lean on one shared index, since `at(i)`,
 * the names from `json_names()` and the schema's `oneOf` entries are compared position by
 * position. Loops up to `recipe_count` cover the whole range, while small tables of literal
 * ordinals and texts catch changes that such loops would follow silently. No state passes between
 * the tests, so they can run in any order.
 */
#include "qm/core/commands/recipe/catalog_values.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"
#include "support/rec_test_support.hpp"

namespace model_recipe_values_test {

using namespace qm_test;
using json = nlohmann::json;
using qm_core::commands::recipe::RecipeAdd;
using qm_core::commands::recipe::catalog::debug_text;
using qm_core::commands::recipe::catalog::display_name;
using qm_core::commands::recipe::catalog::Recipe;
using qm_core::commands::recipe::catalog::recipe_count;
namespace msg = qm_core::rec::msg;

// The cast has no range check: `at(recipe_count)` gives a value one past the last recipe, which
// the last display test uses on purpose.
Recipe at(std::size_t i) { return static_cast<Recipe>(i); }

// The null pointer only carries the type to `describe`, so no Recipe value is needed. Callers
// index the result by ordinal, so the described order has to match the enumeration's.
std::vector<std::string_view> json_names() {
  std::vector<std::string_view> names;
  for (const auto& v : describe(static_cast<const Recipe*>(nullptr)).values)
    names.push_back(v.name);
  return names;
}

// ---- JSON forms ----

TEST(RecipeValuesJson, EveryValueWritesItsNameAndReadsBack) {
  const auto names = json_names();
  // Fatal, because the loop reads `names[i]` up to `recipe_count` and would run past the end of a
  // shorter list.
  ASSERT_EQ(names.size(), recipe_count);
  for (std::size_t i = 0; i < recipe_count; ++i) {
    SCOPED_TRACE(names[i]);
    const std::string text = "\"" + std::string(names[i]) + "\"";
    EXPECT_EQ(rec::to_text(at(i)), text);
    EXPECT_EQ(rec::to_tree(at(i)), json(names[i]));
    EXPECT_EQ(read_same<Recipe>(text), at(i));
  }
}

// The round trip above takes value and name from the same index, so it would still pass if both
// moved together. Literal ordinals catch that: a recipe inserted before `versus` would make it 48
// instead of 47. The last row, `brand_frame` at 142, also fixes the end of the list.
TEST(RecipeValuesJson, OrdinalsArePinned) {
  // A value slipped out of place would shift every name after it.
  const struct {
    Recipe value;
    std::size_t ordinal;
    const char* name;
  } cases[] = {
      {Recipe::blur_rise, 0, "blur_rise"},
      {Recipe::kicker_headline, 15, "kicker_headline"},
      {Recipe::versus, 47, "versus"},
      {Recipe::saas_scene, 55, "saas_scene"},
      {Recipe::grid_inset, 70, "grid_inset"},
      {Recipe::waterfall_wall, 107, "waterfall_wall"},
      {Recipe::tap, 118, "tap"},
      {Recipe::select_cursor, 119, "select_cursor"},
      {Recipe::countdown, 139, "countdown"},
      {Recipe::brand_frame, 142, "brand_frame"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<std::size_t>(c.value), c.ordinal) << c.name;
    EXPECT_EQ(rec::to_text(c.value), "\"" + std::string(c.name) + "\"");
  }
}

// Matching is exact: case, hyphens, outer spaces, a missing underscore (`blurrise`) and an extra
// one at the end (`title_to_label_`) are all refused, and so are the display names.
TEST(RecipeValuesJson, OnlySnakeCaseNamesAreValues) {
  const auto names = json_names();
  const char* refused[] = {
      "Blur_Rise", "BLUR_RISE",  "blur-rise", "BlurRise", "PictureInType", "picture-in-type",
      "Tap",       "blur_rise ", " tap",      "",         "blurrise",      "title_to_label_",
  };
  for (const char* name : refused) {
    const std::string text = "\"" + std::string(name) + "\"";
    // The expected message is built from the refused text and the full name list, so it also
    // checks which names the reader offers, and in what order.
    expect_error<Recipe>(text, msg::unknown_variant(name, names));
  }
}

TEST(RecipeValuesJson, NonStringsAreRefused) {
  // The text reader stops at the first character; the parsed sources see the whole value.
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"3", msg::invalid_type(msg::found_u64(3), msg::expect_string_or_map)},
      {"[\"tap\"]", msg::invalid_type(msg::found_seq, msg::expect_string_or_map)},
  };
  for (const auto& c : cases) {
    const Reads<Recipe> r = read_all<Recipe>(c.text);
    // The ASSERT comes first because `error()` is only meaningful once the read is known to have
    // failed.
    ASSERT_FALSE(r.tree.has_value()) << c.text;
    EXPECT_EQ(r.tree.error().message, c.message);
    ASSERT_FALSE(r.content.has_value()) << c.text;
    EXPECT_EQ(r.content.error().message, c.message);
    ASSERT_FALSE(r.text.has_value()) << c.text;
    EXPECT_EQ(r.text.error().message, "expected value at line 1 column 1");
  }
}

// ---- schema ----

TEST(RecipeValuesSchema, OneEntryPerValueInOrderEachWithItsText) {
  const json s = rec::root_schema<Recipe>();
  // Fatal, because `s` is const and nlohmann's const `operator[]` requires the key to exist.
  ASSERT_TRUE(s.contains("oneOf")) << s.dump();
  EXPECT_EQ(s["description"], "A ready-made motion shot.");
  const json& one = s["oneOf"];
  ASSERT_EQ(one.size(), recipe_count);
  EXPECT_EQ(one.front()["const"], "blur_rise");
  EXPECT_EQ(one.back()["const"], "brand_frame");
  const auto values = describe(static_cast<const Recipe*>(nullptr)).values;
  for (std::size_t i = 0; i < recipe_count; ++i) {
    SCOPED_TRACE(i);
    // Exactly three keys, which the checks below account for as `type`, `const` and `description`;
    // a further key in an entry would fail here.
    EXPECT_EQ(one[i].size(), 3u) << one[i].dump();
    EXPECT_EQ(one[i]["type"], "string");
    // Compared with what the serializer writes, so the schema cannot offer a spelling that differs
    // from the written JSON.
    EXPECT_EQ(one[i]["const"], json(rec::to_tree(at(i))));
    ASSERT_TRUE(one[i].contains("description"));
    EXPECT_FALSE(one[i]["description"].get<std::string>().empty());
    EXPECT_EQ(one[i]["description"], std::string(values[i].description));
  }
}

TEST(RecipeValuesSchema, TextsKeepTheirPunctuation) {
  // Held by value, because the schema is a temporary here and a reference into it would dangle
  // after this statement.
  const json one = rec::root_schema<Recipe>()["oneOf"];
  const struct {
    Recipe value;
    const char* text;
  } cases[] = {
      {Recipe::select_cursor,
       "A design-tool selection: a cursor with a name tag (`text`, default \"You\") flies in,\n"
       "clicks with a squash, and a selection box with four handles snaps round the\n"
       "area (pass the selected layer's `rect`)."},
      {Recipe::countdown, "3, 2, 1."},
      {Recipe::grid_inset, "The video shrinks into the middle of a 3\u00d73 grid of cards."},
      {Recipe::bar_chart, "Bars rise one after another (`values` 0\u20131), labelled by `text`."},
      {Recipe::waterfall_wall,
       "A wall of cards (`words` as their titles) tilted back, its columns scrolling up\n"
       "at different speeds like a waterfall. Put pictures or videos in the cards with\n"
       "media_add `into`."},
      {Recipe::fly_through, "`words` rush past the camera out of the distance."},
  };
  // The ordinal serves as the index into `oneOf`, which works only while the entries stay in
  // enumeration order. For example, `countdown` reads entry 139.
  for (const auto& c : cases)
    EXPECT_EQ(one[static_cast<std::size_t>(c.value)]["description"], c.text) << c.text;
}

// A record that uses the enumeration refers to one shared definition instead of repeating the list
// in its property.
TEST(RecipeValuesSchema, FiledUnderItsNameWhereUsed) {
  const json s = rec::root_schema<RecipeAdd>();
  EXPECT_EQ(s["properties"]["recipe"]["$ref"], "#/$defs/Recipe") << s["properties"].dump();
  ASSERT_TRUE(s["$defs"].contains("Recipe"));
  EXPECT_EQ(s["$defs"]["Recipe"]["oneOf"].size(), recipe_count);
  EXPECT_EQ(s["$defs"]["Recipe"]["description"], "A ready-made motion shot.");
}

// ---- display names ----

TEST(RecipeValuesDisplay, UpperCamelCaseOfTheName) {
  const struct {
    Recipe value;
    const char* name;
  } cases[] = {
      {Recipe::picture_in_type, "PictureInType"},
      {Recipe::title_to_label, "TitleToLabel"},
      {Recipe::tap, "Tap"},
      {Recipe::blur_rise, "BlurRise"},
      {Recipe::saas_scene, "SaasScene"},
      {Recipe::end_cta, "EndCta"},
      {Recipe::grid_inset, "GridInset"},
      {Recipe::brand_frame, "BrandFrame"},
  };
  // `debug_text` has to give the same text as `display_name`, so both are held to one table.
  for (const auto& c : cases) {
    EXPECT_EQ(display_name(c.value), c.name);
    EXPECT_EQ(debug_text(c.value), c.name);
  }
}

TEST(RecipeValuesDisplay, EveryDisplayNameMapsBackToItsJsonName) {
  const auto names = json_names();
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < recipe_count; ++i) {
    const std::string_view shown = display_name(at(i));
    // Fatal, because `front()` on an empty view is undefined.
    ASSERT_FALSE(shown.empty()) << names[i];
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(shown.front()))) << shown;
    // `insert` reports false for a text already in the set, so two recipes sharing a display name
    // fail here.
    EXPECT_TRUE(seen.insert(shown).second) << shown;
    std::string snake;
    for (char c : shown) {
      // Undoes the camel case: a capital becomes `_` plus its lower-case letter, except at the
      // start. `BlurRise` gives `b`, `lur`, `_r`, `ise`, so `blur_rise`. The casts to unsigned
      // char are needed because the cctype functions are undefined for negative char values.
      if (std::isupper(static_cast<unsigned char>(c))) {
        if (!snake.empty()) snake += '_';
        snake += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      } else {
        snake += c;
      }
    }
    EXPECT_EQ(snake, names[i]);
  }
  // A value past the end gives an empty text, which is why the loop above can treat an empty name
  // as a failure.
  EXPECT_EQ(display_name(at(recipe_count)), "");
}

}  // namespace model_recipe_values_test
