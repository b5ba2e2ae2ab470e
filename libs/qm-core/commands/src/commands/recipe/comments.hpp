// Comment replies, audio cards and small overlay elements: one builder draws a widget scene
// of its catalogue (background, backdrop, wall, then its placed node trees) and animates it by
// the scene's kind.
#pragma once

#include "commands/recipe/builder.hpp"

namespace qm_core::commands::recipe {

// `recipe` is comment_reply, audio_card or small_element; any other builds nothing.
void recipe_comments(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe
