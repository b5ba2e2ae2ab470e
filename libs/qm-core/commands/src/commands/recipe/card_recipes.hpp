// Card, list and wall recipes: plain cards and rows of rectangles and titles that stack,
// circle, flip, tilt and scroll.
#pragma once

#include <cstddef>
#include <string>

#include "commands/recipe/build_recipe.hpp"

namespace qm_core::commands::recipe {

bool is_card_recipe(Recipe recipe);
void build_card_recipe(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args, const TitleFrame& f);

// The brand kit's secondary colour, else its primary, else a dark slate.
std::string brand_secondary_or_default(const RecipeBuilder& b);

// The layer takes the box shrunk by 10% on each side; a text fits itself into it.
void inset_fit_frame(RecipeBuilder& b, std::size_t layer, const CanvasRect& box);

// The main colour's "#RRGGBB" with that opacity pair.
std::string opaque_main(const RecipeBuilder& b, const char* alpha);

}  // namespace qm_core::commands::recipe
