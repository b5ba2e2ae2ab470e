// The product title recipe: a brand, a model name and a product type in one of many
// typographic treatments.
#pragma once

#include "commands/recipe/builder.hpp"

namespace qm_core::commands::recipe {

void build_product_title(RecipeBuilder& b, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe
