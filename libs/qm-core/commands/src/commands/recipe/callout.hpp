// The callout recipe: points at one spot of the picture with an arrow and label, a drawn
// circle, numbered pins and their legend, a spotlight, a tooltip or a pointer card.
#pragma once

#include "commands/recipe/builder.hpp"

namespace qm_core::commands::recipe {

struct CalloutFrame {
  float s = 1;         // canvas px per design unit
  float x = 0, y = 0;  // the spot, canvas px
};
CalloutFrame callout_frame(const RecipeBuilder& b, const RecipeAdd& args);

void build_callout(RecipeBuilder& b, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe
