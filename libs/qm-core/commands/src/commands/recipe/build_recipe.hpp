// The recipe build: which recipes are built, the dispatch of an id to its builder, and the
// shared pieces of the title recipes (headline size, main title, title bands).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/recipe/builder.hpp"

namespace qm_core::commands::recipe {

// Whether `build_recipe` builds this id; the command refuses the others.
bool recipe_built(Recipe recipe);

// Fills the builder with the recipe's layers, then puts every one of them in one new group
// named after the recipe. Never fails.
void build_recipe(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args);

// What every title recipe shares, worked out once per build.
struct TitleFrame {
  std::string text;  // the main text
  float size = 0;    // the headline size S, px
  float wpx = 0;     // the canvas in px
  float hpx = 0;
  CanvasRect r{};  // the recipe's rect
  float duration = 0;
};

// S: 13% of the rect's width in px, at most 12% of its height, within 24..220; never more
// than a rect shorter than 36 px holds (a title band is 1.5 × S tall).
float headline_size(const RecipeBuilder& b);
TitleFrame title_frame(const RecipeBuilder& b, const RecipeAdd& args);

// A band across the rect (4% in, 92% wide), its middle at `centre` of the rect's height,
// 1.5 × `size` tall at most the rect's height.
CanvasRect title_band_rect(const TitleFrame& f, float centre, float size);

// The main text as a weight-800 title of size S in the main colour over the whole shot.
std::size_t main_title(RecipeBuilder& b, const TitleFrame& f);

// A unit-by-unit entrance from opacity 0, first unit first.
model::clip::TextAnimator title_animator(model::clip::TextUnit unit, float duration, float stagger,
                                         model::animation::Easing easing);

// The builders of each family.
void build_kinetic_title(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args,
                         const TitleFrame& f);
void build_composed_title(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args,
                          const TitleFrame& f);

// The text's words in n lines of about equal length, the last taking what remains; none for
// a text without words.
std::vector<std::string> balance_lines(std::string_view text, std::size_t n);

}  // namespace qm_core::commands::recipe
