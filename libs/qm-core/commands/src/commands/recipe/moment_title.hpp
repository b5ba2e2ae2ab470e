// The moment title recipe: one short card such as a big quote, a statistic, a question with
// answer chips, pros and cons, steps, slogan bands, a word filled with a photo or a price cut.
#pragma once

#include "commands/recipe/builder.hpp"

namespace qm_core::commands::recipe {

void build_moment_title(RecipeBuilder& b, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe
