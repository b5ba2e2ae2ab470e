// The human names of the built-in recipes, derived from their ids; the editor's own names,
// tabs and sections for them live in the preset catalogue.
#pragma once

#include <string>

#include "qm/core/commands/recipe.hpp"

namespace qm_core::commands::recipe::catalog {

// "Blur rise" for `blur_rise`: the id's words with only the first capitalised;
// `clip_compare` is "Before & After".
std::string recipe_display_name(Recipe recipe);

// The id as written in JSON ("blur_rise").
std::string recipe_id_name(Recipe recipe);

}  // namespace qm_core::commands::recipe::catalog
