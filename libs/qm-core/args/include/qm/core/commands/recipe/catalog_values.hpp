// What the built-in recipes show of themselves besides their JSON names: the upper-camel-case
// display name (debug output, layer labels) and the type list for the registry.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "qm/core/commands/recipe.hpp"
#include "qm/core/rec/desc.hpp"

namespace qm_core::commands::recipe::catalog {

inline constexpr std::size_t recipe_count = 143;

// "blur_rise" → "BlurRise". Empty for a value outside the list.
std::string_view display_name(Recipe recipe);

// The debug form of a value is its display name.
std::string debug_text(Recipe recipe);

}  // namespace qm_core::commands::recipe::catalog
