// Layout nodes of node-built recipes (how stacks measure from their kids, padding and least
// sizes; which nodes count as blank and so add no gap) and the readers of recipe options.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/node.hpp"
#include "commands/recipe/options.hpp"

namespace recipe_node_test {

using namespace qm_core::commands::recipe;

// A picture leaf measures exactly w by h, so the stack sums below can be worked out by hand. Text
// sizes depend on glyph widths and are compared with other measurements instead.
RecipeNode photo(float w, float h) { return node::Photo{w, h, 0, false}; }
RecipeNode words(const char* text) { return recipe_text_node(text, 400, "#FFFFFF", 20); }

TEST(RecipeNodes, StacksMeasureFromTheirShownKids) {
  struct Case {
    const char* name;
    RecipeStack stack;
    NodeSize want;
  };
  // Pad runs top, right, bottom, left: the 10 × 5 picture grows by 2 + 4 across and 1 + 3 down,
  // which gives 16 × 9.
  RecipeStack padded = recipe_stack({photo(10, 5)}, 0, true);
  padded.pad = {1, 2, 3, 4};
  // The least width of 200 loses to the 250 px picture, while the least height of 40 wins over its
  // 10.
  RecipeStack least = recipe_stack({photo(250, 10)}, 0, true);
  least.w = 200;
  least.h = 40;
  // The gap of 50 must not show up here: with both kids blank, what is left is 7 + 9 across and 6
  // + 8 down.
  RecipeStack only_blank = recipe_stack({words("  \n "), words("")}, 50, false);
  only_blank.pad = {6, 7, 8, 9};
  // Along its direction a stack sums the kids and the gaps between them; across it takes the
  // largest. The row is 10 + 20 + 30 + 2 · 4 = 68 by 8, the column 30 by 5 + 8 + 6 + 2 · 4 = 27.
  // In the NaN row the bad height comes first, so it must not become the running maximum that 7 is
  // then compared with.
  const Case cases[] = {
      {"row", recipe_stack({photo(10, 5), photo(20, 8), photo(30, 6)}, 4, true), {68, 8}},
      {"column", recipe_stack({photo(10, 5), photo(20, 8), photo(30, 6)}, 4, false), {30, 27}},
      {"blank kids add no gap",
       recipe_stack({photo(10, 5), words(" "), photo(20, 8)}, 4, true),
       {34, 8}},
      {"padding", padded, {16, 9}},
      {"least sizes give way to content", least, {250, 40}},
      {"only blank kids: the padding", only_blank, {16, 14}},
      {"a NaN kid height is ignored across",
       recipe_stack({photo(10, std::numeric_limits<float>::quiet_NaN()), photo(5, 7)}, 0, true),
       {15, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(recipe_node_size(c.stack), c.want) << c.name;

  // Groups measure as what they hold, however deep.
  const RecipeNode text = words("Make it move");
  const RecipeNode deep = node::Group{RecipeNode{node::Group{text, 1}}, 2};
  EXPECT_EQ(recipe_node_size(deep), recipe_node_size(text));
  // At size 100 the digits measure 1.2 by 1.21 times that size.
  const NodeSize digits = recipe_node_size(node::Countdown{"#FFFFFF", 10, 1, 60, 100});
  EXPECT_FLOAT_EQ(digits.w, 120);
  EXPECT_FLOAT_EQ(digits.h, 121);
  EXPECT_EQ(recipe_node_size(node::Icon{"M0 0", "#FFFFFF", 0, 0, 32}), (NodeSize{32, 32}));
}

TEST(RecipeNodes, BlankNodes) {
  RecipeStack empty_w = recipe_stack({}, 0, false);
  empty_w.w = 10;
  RecipeStack blank_kid_w = recipe_stack({words(" ")}, 0, false);
  blank_kid_w.w = 10;
  // The copy keeps the width of 10, so it differs from the blank case by its height alone.
  RecipeStack blank_kid_wh = blank_kid_w;
  blank_kid_wh.h = 10;
  struct Case {
    const char* name;
    RecipeNode node;
    bool blank;
  };
  // A width alone makes a kidless stack count as shown, but a stack whose kids are blank needs
  // both sizes. A picture counts as shown even at 0 × 0, because its size is not what decides.
  const Case cases[] = {
      {"white space and line breaks", words(" \n\t "), true},
      {"a word", words(" a "), false},
      {"a stack of blank texts", recipe_stack({words(" "), words("\n")}, 0, true), true},
      {"a stack with one shown kid", recipe_stack({words(" "), words("x")}, 0, true), false},
      {"an empty stack", recipe_stack({}, 0, true), true},
      {"an empty stack with a width", empty_w, false},
      {"blank kids and only a width", blank_kid_w, true},
      {"blank kids and both sizes", blank_kid_wh, false},
      {"a group of a blank text", node::Group{words(" "), 0}, true},
      {"a picture", photo(0, 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(recipe_node_is_blank(c.node), c.blank) << c.name;
}

RecipeAdd with_option(const char* json) {
  RecipeAdd a;
  a.options.emplace("k", nlohmann::json::parse(json));
  return a;
}

TEST(RecipeOptions, WrongKindsReadAsEmptyOrTheDefault) {
  const std::vector<std::string> fallback{"d"};
  struct List {
    const char* json;  // the option as JSON text
    std::vector<std::string> want;
  };
  // Text with a line break is split at line breaks and keeps its commas; other text is split at
  // commas, trimmed, and loses its empty parts. Array strings stay untrimmed, even empty ones,
  // while the number 3 is dropped. Text holding nothing but separators gives an empty list, not
  // the fallback.
  const List lists[] = {
      {"\"a, b,,c\"", {"a", "b", "c"}},
      {"\"x\\ny, z\"", {"x", "y, z"}},
      {"[\"a\", 3, \"\", \" b \"]", {"a", "", " b "}},
      {"\" , ,\"", {}},
      {"42", {"d"}},
      {"null", {"d"}},
  };
  for (const List& c : lists)
    EXPECT_EQ(option_list(with_option(c.json), "k", fallback), c.want) << c.json;
  EXPECT_EQ(option_list(RecipeAdd{}, "k", fallback), fallback);

  EXPECT_EQ(option_text(with_option("\"hi\""), "k"), "hi");
  EXPECT_EQ(option_text(with_option("7"), "k"), std::nullopt);
  // A value of the wrong kind reads as empty text; the default is kept for a missing key.
  EXPECT_EQ(option_text_or(with_option("7"), "k", "dflt"), "");
  EXPECT_EQ(option_text_or(RecipeAdd{}, "k", "dflt"), "dflt");

  EXPECT_EQ(option_number(with_option("1.5"), "k", 9), 1.5f);
  EXPECT_EQ(option_number(with_option("-3"), "k", 9), -3);
  EXPECT_EQ(option_number(with_option("\"2\""), "k", 9), 9);
  // 1e300 does not fit a float, so the reader has to bound it before narrowing the double.
  EXPECT_EQ(option_number(with_option("1e300"), "k", 9), std::numeric_limits<float>::max());
  EXPECT_EQ(option_number(RecipeAdd{}, "k", 9), 9);
}

}  // namespace recipe_node_test
