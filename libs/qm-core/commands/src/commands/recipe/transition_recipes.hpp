// Transition, light-pass and closing recipes: panels that cover and uncover the picture, light
// and texture generators over the rect, punched words, a countdown, a logo, an outro and a
// brand border.
#pragma once

#include "commands/recipe/build_recipe.hpp"

namespace qm_core::commands::recipe {

bool is_transition_recipe(Recipe recipe);
void build_transition_recipe(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args,
                             const TitleFrame& f);

}  // namespace qm_core::commands::recipe
