// The product title recipe: the treatments by name, where each block goes, and the texts and
// colours a treatment makes of the brand, model and type.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/product_title.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_cards_product_title_test {

using namespace qm_core::commands::recipe;
using namespace qm_test::clips;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;

// Calls build_product_title directly and needs its options before run(). b points at the project
// member, so a copied Build would still refer to the first one.
struct Build {
  Project project = qm_test::clips::project({});
  RecipeAdd args;
  RecipeBuilder b;
  Build() {
    b.project = &project;
    b.duration = 3;
    args.recipe = Recipe::product_title;
  }
  Build& option(const char* key, nlohmann::json v) {
    args.options[key] = std::move(v);
    return *this;
  }
  Build& run() {
    build_product_title(b, args);
    return *this;
  }
  const Clip* text(std::string_view s) const {
    for (const Clip& c : b.clips)
      if (c.content)
        if (const auto* t = std::get_if<TextContent>(&*c.content); t && t->text == s) return &c;
    return nullptr;
  }
  // Dereferences the result of text() without a check, so ask only for a line that is known to be
  // there.
  const TextContent& content(std::string_view s) const {
    return std::get<TextContent>(*text(s)->content);
  }
};

// Clears the ids of the clip, its group and each part of the group path, so that comparing two
// builds looks at what is drawn and not at ids that may differ between them. It works on its own
// copy, which also lets it take the clips of a temporary Build.
std::vector<Clip> without_ids(std::vector<Clip> clips) {
  for (Clip& c : clips) {
    c.id = ClipId{};
    if (c.group) {
      c.group->id = GroupId{};
      for (auto& p : c.group->parts) p.id = GroupId{};
    }
  }
  return clips;
}

TEST(ProductTitle, DefaultsAtTheBottomLeft) {
  Build w;
  w.run();
  for (const char* line : {"QUILLMONT", "Studio 2", "Screen recorder and editor"}) {
    const Clip* c = w.text(line);
    ASSERT_NE(c, nullptr) << line;
    // Positions are fractions of the canvas: the left edge lies in the first 30 percent and the
    // top edge in the lower half.
    EXPECT_LT(c->transform.x, 0.3f) << line;
    EXPECT_GT(c->transform.y, 0.5f) << line;
  }
  Build right;
  right.option("style", "right_aligned").run();
  const Clip* model = right.text("Studio 2");
  ASSERT_NE(model, nullptr);
  // Adding the width gives the right edge, which is the side this treatment hangs from.
  EXPECT_GT(model->transform.x + model->transform.width, 0.7f);
  EXPECT_GT(model->transform.y, 0.5f);
}

TEST(ProductTitle, EveryTreatmentIsItsOwnAndOthersFallBack) {
  // classic_stack has to stay first, because the fallback check below compares with seen.front().
  const char* styles[] = {
      "classic_stack",    "accent_bar",     "heavy_display", "highlighter",    "index_number",
      "editorial_italic", "spec_label",     "white_card",    "mono_terminal",  "neon_glow",
      "gradient_model",   "icon_spec_line", "pill_divider",  "staircase",      "tab_lower_third",
      "frosted_glass",    "condensed_bold", "right_aligned", "centered_serif", "luxury_hairline"};
  std::vector<std::vector<Clip>> seen;
  for (const char* s : styles) {
    const auto clips = without_ids(Build().option("style", s).run().b.clips);
    ASSERT_FALSE(clips.empty()) << s;
    // Each treatment is compared with those before it, so by the end every pair has been checked.
    // Two names that build the same clips fail at the later one.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), clips), 0) << s;
    seen.push_back(clips);
  }
  // A wrong case, an empty name and an unknown one must rebuild classic_stack clip for clip.
  for (const char* s : {"Classic_stack", "", "nope"})
    EXPECT_EQ(without_ids(Build().option("style", s).run().b.clips), seen.front()) << s;
}

TEST(ProductTitle, TreatmentTexts) {
  Build mono;
  mono.option("style", "mono_terminal")
      .option("brand", "Acme")
      .option("product_type", "Camera")
      .run();
  // The treatment adds the marks itself, so the options hold the bare words.
  EXPECT_NE(mono.text("// Acme"), nullptr);
  EXPECT_NE(mono.text("[ Camera ]"), nullptr);

  // Text on the accent contrasts with it.
  for (const auto& [accent, ink] : {std::pair{"#FFE600", "#10120C"}, {"#1A1A80", "#FFFFFF"}}) {
    // Yellow is light and takes the dark ink, deep blue is dark and takes white. The accent is set
    // on both args and b so that the two agree.
    Build w;
    w.args.accent = accent;
    w.b.accent = accent;
    w.option("style", "highlighter").run();
    EXPECT_EQ(w.content("Studio 2").color, ink) << accent;
  }

  // Without media the icon line starts with a round accent dot.
  Build icon;
  icon.option("style", "icon_spec_line").run();
  EXPECT_TRUE(std::any_of(icon.b.clips.begin(), icon.b.clips.end(), [](const Clip& c) {
    const auto* s = c.content ? std::get_if<ShapeContent>(&*c.content) : nullptr;
    return s && s->fill == "#2F6BFF";
  }));

  // Texts that aren't strings read as empty lines, never as a failure.
  Build odd;
  // The two given values have the wrong kind and hide their lines instead of bringing back the
  // defaults, while the product type was not given and keeps its own.
  odd.option("brand", 5).option("model", nlohmann::json::array()).run();
  EXPECT_EQ(odd.text("QUILLMONT"), nullptr);
  EXPECT_NE(odd.text("Screen recorder and editor"), nullptr);
}

}  // namespace recipe_cards_product_title_test
