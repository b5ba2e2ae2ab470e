// UI mock pieces: the ones that place nothing, their sizes, the accent fallback, the copy
// options and the floating motion's keys.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/ui_mock.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_ui_mock_test {

using namespace qm_core::commands::recipe;
using qm_core::model::animation::AnimProp;

TEST(UiMock, BlankPiecesPlaceNothing) {
  EXPECT_TRUE(recipe_node_is_blank(mock_play_button("", true, 16, 18, 10, 20, 12)));
  EXPECT_TRUE(recipe_node_is_blank(mock_stars(false, 20)));
  EXPECT_EQ(std::get<RecipeText>(mock_stars(true, 20)).text, "\u2605\u2605\u2605\u2605\u2605");
  // The wide play button is 246 across; the narrow one hugs its label.
  const RecipeNode wide = mock_play_button("Watch", true, 16, 18, 10, 20, 12);
  const RecipeNode narrow = mock_play_button("Watch", false, 16, 18, 10, 20, 12);
  EXPECT_EQ(recipe_node_size(wide).w, 246);
  EXPECT_LT(recipe_node_size(narrow).w, 246);
  EXPECT_EQ(recipe_node_size(narrow).h, recipe_node_size(wide).h);
  // The screen's slot sits inside a 5-unit bezel.
  EXPECT_EQ(recipe_node_size(mock_screen(200, 400, 30, 25)), (NodeSize{200, 400}));
}

TEST(UiMock, HighlightInkFollowsItsBlock) {
  const auto ink = [](const char* fill) {
    const RecipeNode label = mock_highlight_label("Hi", fill, false);
    return std::get<RecipeText>(std::get<RecipeStack>(label).kids.at(0)).color;
  };
  EXPECT_EQ(ink("#FFE14D"), "#14151A");
  EXPECT_EQ(ink("#2F6BFF"), "#FFFFFF");
  EXPECT_EQ(ink("#FFF"), "#FFFFFF");  // too short: green and blue read as 0
}

TEST(UiMock, AccentAndCopyOptions) {
  EXPECT_EQ(accent_or(std::nullopt, "#FF0000"), std::nullopt);
  EXPECT_EQ(accent_or("#2F6BFF", "#FF0000"), "#FF0000");
  EXPECT_EQ(accent_or("#2f6bff", "#FF0000"), "#2f6bff");  // exact, case and all
  EXPECT_EQ(accent_or("#00AA00", "#FF0000"), "#00AA00");

  RecipeAdd args;
  EXPECT_EQ(question_or_default(args), "Would you switch in one click?");
  EXPECT_EQ(subheading_or_default(args, "mine", "theirs"), "theirs");
  EXPECT_EQ(option_heading(args, "Default"), "Default");
  args.text = "";
  args.options["subheading"] = nlohmann::json(5);
  args.options["heading"] = nlohmann::json(5);
  args.options["button"] = nlohmann::json("Go");
  EXPECT_EQ(question_or_default(args), "");
  EXPECT_EQ(subheading_or_default(args, "mine", "theirs"), "mine");
  EXPECT_EQ(option_heading(args, "Default"), "");
  EXPECT_EQ(option_button(args, "Default"), "Go");
}

TEST(UiMock, FloatKeysSettleThenBob) {
  Project project = qm_test::clips::project({});
  RecipeBuilder b;
  b.project = &project;
  b.duration = 60;
  const std::size_t i =
      build::shape(b, build::ShapeKind::rectangle, {0, 0, 0.1f, 0.1f}, "#FFFFFF", 0, 60, 0);
  const auto ys = [&] {
    std::vector<std::pair<double, float>> out;
    for (const auto& k : b.clips[i].keyframes)
      if (k.property == AnimProp::Y)
        out.emplace_back(static_cast<double>(k.time.us) / 1e6, k.value);
    return out;
  };
  // Ends before the first bob: only the two settling keys.
  float_keys(b, i, {0, 0.9f, 0.5f, 0.5f, 10, 1000, false, 2});
  EXPECT_EQ(ys().size(), 2u);
  // Bobs of 5 × 10 ÷ 1000 every 1.6 s, the sign flipping, negated by the flag.
  float_keys(b, i, {0, 0.9f, 0.5f, 0.5f, 10, 1000, true, 5});
  const auto k = ys();
  ASSERT_EQ(k.size(), 4u);
  EXPECT_NEAR(k[2].first, 2.1, 1e-6);
  EXPECT_NEAR(k[2].second, 0.45f, 1e-6f);
  EXPECT_NEAR(k[3].first, 3.7, 1e-6);
  EXPECT_NEAR(k[3].second, 0.55f, 1e-6f);
  // A float over a very long layer, or with no size to divide by, stays bounded and finite.
  float_keys(b, i, {0, 0.9f, 0.5f, 0.5f, 10, 0, false, 1e9f});
  EXPECT_LE(ys().size(), 8194u);
  for (const auto& key : ys()) EXPECT_TRUE(std::isfinite(key.second));
}

}  // namespace recipe_ui_mock_test
