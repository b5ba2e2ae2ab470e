// The callout recipe: its scale and spot, the look chosen by name, the pins and their legend,
// the pointer's side, and the tooltip over its marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/callout.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_cards_callout_test {

using namespace qm_core::commands::recipe;
using namespace qm_test::clips;
using qm_core::model::animation::AnimProp;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;

// Ties a project, the recipe arguments and the builder together, so a test can chain option() and
// run() and then read b.clips. The builder points at this object's own project, so a copied Build
// would still point at the project of the one it was copied from.
struct Build {
  Project project = qm_test::clips::project({});
  RecipeAdd args;
  RecipeBuilder b;
  explicit Build(float aspect = 16.0f / 9) {
    b.project = &project;
    b.aspect = aspect;
    b.duration = 3;
    args.recipe = Recipe::callout;
  }
  Build& option(const char* key, nlohmann::json v) {
    args.options[key] = std::move(v);
    return *this;
  }
  Build& run() {
    build_callout(b, args);
    return *this;
  }
  // Matches the whole text and skips clips without content. The pointers lead into b.clips, so
  // they hold only while this Build lives and that vector is unchanged.
  std::vector<const Clip*> with_text(std::string_view s) const {
    std::vector<const Clip*> out;
    for (const Clip& c : b.clips)
      if (c.content)
        if (const auto* t = std::get_if<TextContent>(&*c.content); t && t->text == s)
          out.push_back(&c);
    return out;
  }
};

TEST(Callout, ScaleAndSpot) {
  struct Case {
    nlohmann::json size, x;
    float s, px;
  };
  // The tighter fit sets the scale: 1920 / 436 is about 4.404 and 1080 / 245 about 4.408, so the
  // width decides at 16:9.
  const float base = std::min(1920.0f / 436, 1080.0f / 245);
  // Size multiplies base within 0.5 to 1.8, so 3 counts as 1.8 and 0.1 as 0.5. x is a share of the
  // 1920 width within 0 to 1: 0.25 lands at 480, -2 at 0 and 7 at 1920. Strings are not parsed, so
  // "0.9" leaves x at its default, 960.
  const Case cases[] = {{nullptr, nullptr, base, 960},
                        {3, 0.25, base * 1.8f, 480},
                        {"big", "0.9", base, 960},
                        {0.1, -2, base * 0.5f, 0},
                        {1, 7, base, 1920}};
  for (const Case& c : cases) {
    Build w;
    // A null in the table means the option is left out, not that it is set to null.
    if (!c.size.is_null()) w.option("size", c.size);
    if (!c.x.is_null()) w.option("x", c.x);
    const CalloutFrame f = callout_frame(w.b, w.args);
    EXPECT_NEAR(f.s, c.s, 1e-4f) << c.size.dump();
    EXPECT_NEAR(f.x, c.px, 1e-3f) << c.x.dump();
    EXPECT_NEAR(f.y, 453.6f, 1e-3f);
  }
  EXPECT_NEAR(base, 4.4037f, 1e-4f);
}

TEST(Callout, LooksByExactName) {
  // The default arrow draws itself in; "Circle" is not "circle".
  for (const char* style : {"arrow_label", "Circle", "no_such", ""}) {
    Build w;
    w.option("style", style).run();
    // Calling front() on an empty vector is undefined, so the test has to stop here if nothing was
    // built.
    ASSERT_FALSE(w.b.clips.empty());
    const Clip& arrow = w.b.clips.front();
    EXPECT_EQ(std::get<ShapeContent>(*arrow.content).shape, qm_core::model::clip::ShapeKind::path)
        << style;
    EXPECT_TRUE(std::any_of(arrow.keyframes.begin(), arrow.keyframes.end(),
                            [](const Keyframe& k) { return k.property == AnimProp::Progress; }));
    EXPECT_EQ(w.with_text("This part").size(), 1u);
  }
  Build circle;
  circle.option("style", "circle").run();
  EXPECT_EQ(std::get<ShapeContent>(*circle.b.clips.front().content).shape,
            qm_core::model::clip::ShapeKind::ellipse);
}

TEST(Callout, PinsShowAtMostFive) {
  Build w;
  w.option("style", "pins")
      .option("items", std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"})
      .run();
  for (const char* n : {"1", "2", "3", "4", "5"})
    EXPECT_EQ(w.with_text(n).size(), 2u) << n;  // pin + legend
  EXPECT_TRUE(w.with_text("6").empty());
  EXPECT_TRUE(w.with_text("f").empty());
  // Ten thousand items must give the same clip count as seven, so nothing is built for the entries
  // past the fifth.
  Build huge;
  huge.option("style", "pins").option("items", std::vector<std::string>(10000, "x")).run();
  EXPECT_EQ(huge.b.clips.size(), w.b.clips.size());
}

TEST(Callout, PointerCardGoesAwayFromTheNearEdge) {
  for (const auto& [x, right] : {std::pair{0.8, false}, {0.5, true}}) {
    Build w;
    w.args.text = "Look";
    w.option("style", "pointer").option("x", x).run();
    const auto title = w.with_text("Look");
    ASSERT_EQ(title.size(), 1u);
    // The title's x is its left edge as a share of the frame width, the same unit as the x option,
    // so the two compare directly.
    const float left = title.front()->transform.x;
    if (right)
      EXPECT_GT(left, x) << x;
    else
      EXPECT_LT(left, x) << x;
  }
}

TEST(Callout, TooltipShowsTitleAndBodyOverItsMarker) {
  Build w;
  w.args.subtitle = "More here";
  w.option("style", "tooltip").run();
  ASSERT_EQ(w.with_text("This part").size(), 1u);
  ASSERT_EQ(w.with_text("More here").size(), 1u);
  // The card sits above the spot.
  EXPECT_LT(w.with_text("More here").front()->transform.y, 0.42f);
  const auto rings = std::count_if(w.b.clips.begin(), w.b.clips.end(), [](const Clip& c) {
    const auto* s = c.content ? std::get_if<ShapeContent>(&*c.content) : nullptr;
    return s && s->shape == qm_core::model::clip::ShapeKind::ellipse;
  });
  // This counts ellipses across the whole card, so any round shape added to the tooltip look
  // changes it.
  EXPECT_EQ(rings, 3);
}

}  // namespace recipe_cards_callout_test
