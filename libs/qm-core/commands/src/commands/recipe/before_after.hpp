// Before and after: two clips compared side by side, one over the other, overlapping or on a
// wipe slider, with their tags, texts and badges from the compare layouts.
#pragma once

#include "commands/recipe/builder.hpp"

namespace qm_core::commands::recipe {

void build_clip_compare(RecipeBuilder& b, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe
