// The presenter card recipe: a name card for the person on screen (photo or initials, name,
// role and company) in one of twelve looks.
#pragma once

#include <string>
#include <string_view>

#include "commands/recipe/builder.hpp"

namespace qm_core::commands::recipe {

// "Role · Company", or whichever of the two has text.
std::string presenter_role_line(std::string_view designation, std::string_view company);
// Upper-case first letters of the name's first two words.
std::string presenter_initials(std::string_view name);

void build_presenter_card(RecipeBuilder& b, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe
