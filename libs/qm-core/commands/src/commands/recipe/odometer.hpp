// The counter as an odometer: each digit of the target on a tile of its own, rolling up through
// the digits before it and stopping on it, the rightmost rolling furthest.
#pragma once

#include "commands/recipe/build_recipe.hpp"

namespace qm_core::commands::recipe {

// The digits of a whole target with thousands separators: 1234567 → "1,234,567". Negative
// targets keep their sign; a target that isn't finite, or past 15 digits, counts as 0.
std::string odometer_digits(double target);

void build_odometer(RecipeBuilder& b, const RecipeAdd& args, const TitleFrame& f);

}  // namespace qm_core::commands::recipe
