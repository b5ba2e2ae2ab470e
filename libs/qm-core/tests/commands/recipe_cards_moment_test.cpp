// The moment title recipe: the look chosen by name, the photo-filled word's size and mask,
// the answer chips and the step bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/moment_title.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_cards_moment_test {

using namespace qm_core::commands::recipe;
using namespace qm_test::clips;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;

// Calls build_moment_title directly, with a duration of 3 and the canvas shape left at the
// builder's default. Set args and options before run().
struct Build {
  Project project = qm_test::clips::project({});
  RecipeAdd args;
  RecipeBuilder b;
  Build() {
    // b keeps a pointer to the member above, so a Build must not be copied.
    b.project = &project;
    b.duration = 3;
    args.recipe = Recipe::moment_title;
  }
  Build& option(const char* key, nlohmann::json v) {
    args.options[key] = std::move(v);
    return *this;
  }
  Build& run() {
    build_moment_title(b, args);
    return *this;
  }
  // Matches the whole text, case included, and gives the first hit in clip order. The pointer
  // leads into b.clips and lasts until that list changes.
  const Clip* text(std::string_view s) const {
    for (const Clip& c : b.clips)
      if (c.content)
        if (const auto* t = std::get_if<TextContent>(&*c.content); t && t->text == s) return &c;
    return nullptr;
  }
  // Fills are compared as strings, so a colour with alpha digits does not match the same colour
  // without them.
  std::size_t filled(std::string_view colour) const {
    return std::count_if(b.clips.begin(), b.clips.end(), [&](const Clip& c) {
      const auto* s = c.content ? std::get_if<ShapeContent>(&*c.content) : nullptr;
      return s && s->fill == colour;
    });
  }
};

TEST(MomentTitle, LooksByExactName) {
  // A number, a wrong case and an empty name all have to end at the same two-line look, not at an
  // empty recipe.
  for (const nlohmann::json& style :
       {nlohmann::json(4), nlohmann::json("Big_stat"), nlohmann::json("")}) {
    Build w;
    w.option("style", style).run();
    EXPECT_NE(w.text("Make it simple."), nullptr) << style.dump();
    EXPECT_NE(w.text("Then make it beautiful."), nullptr) << style.dump();
  }
  Build stat;
  stat.option("style", "big_stat").option("unit", "hrs").run();
  EXPECT_NE(stat.text("48"), nullptr);
  // The unit is put in capitals, so "hrs" is found as "HRS"; the figure 48 was not given and is
  // the default.
  EXPECT_NE(stat.text("HRS"), nullptr);
}

TEST(MomentTitle, PhotoFilledWordFitsTheCanvas) {
  Build w;
  w.args.text = "go";
  w.option("style", "photo_filled_text").run();
  // The word has to be the only clip, which is what lets front() stand for it below.
  ASSERT_EQ(w.b.clips.size(), 1u);
  const auto& t = std::get<TextContent>(*w.b.clips.front().content);
  EXPECT_EQ(t.text, "GO");
  EXPECT_FLOAT_EQ(t.size, 324);
  EXPECT_EQ(t.color, "#2F6BFF");
  EXPECT_FALSE(w.b.clips.front().mask);
  // A photo the project doesn't have leaves the word unmasked in the accent colour.
  Build missing;
  missing.args.media = {"nope.png"};
  missing.option("style", "photo_filled_text").run();
  EXPECT_FALSE(missing.b.clips.back().mask);
}

TEST(MomentTitle, ChipsAndStepBars) {
  Build one;
  one.option("style", "hook_question").option("options", std::vector<std::string>{"yes"}).run();
  // A single option becomes one chip in the accent colour, with its text in white capitals.
  EXPECT_EQ(one.filled("#2F6BFF"), 1u);
  EXPECT_EQ(std::get<TextContent>(*one.text("YES")->content).color, "#FFFFFF");
  Build three;
  three.option("style", "hook_question")
      .option("options", std::vector<std::string>{"a", "b", "c"})
      .run();
  // Three options give two dark chips, not three, so one of them is set apart from the rest.
  EXPECT_EQ(three.filled("#0E0F14D9"), 2u);

  Build steps;
  steps.option("style", "numbered_steps")
      .option("lines", std::vector<std::string>{"1", "2", "3", "4", "5"})
      .run();
  EXPECT_EQ(steps.filled("#2F6BFF"), 6u);  // the tag and five bars
  Build many;
  many.option("style", "numbered_steps")
      .option("lines", std::vector<std::string>(10000, "x"))
      .run();
  // The number of lines drawn has to be capped: one clip for each of the ten thousand would go far
  // beyond 40.
  EXPECT_LT(many.b.clips.size(), 40u);
}

}  // namespace recipe_cards_moment_test
