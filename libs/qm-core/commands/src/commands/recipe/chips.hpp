// The chip: one small pill-shaped label (an icon and a word, or one of its variants) sized
// from a pill look and anchored at a corner of the canvas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/recipe/builder.hpp"

namespace qm_core::commands::recipe {

// The first seven bytes of the colour (all of it when shorter, or when byte seven doesn't start
// a character) and the alpha as two upper-case hex digits.
std::string chip_tint(std::string_view colour, std::uint8_t alpha);

void recipe_chip_set(RecipeBuilder& b, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe
