// The feature card: a heading that names a feature and a short description, in one of twenty
// layouts (words on the video, or on a card, band, glass or blocks behind them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/recipe/builder.hpp"
#include "commands/recipe/node.hpp"

namespace qm_core::commands::recipe {

// The layout names; an unknown name builds the first.
const std::vector<std::string_view>& feature_display_layouts();

// The app icon of the icon layouts: the "app_icon" picture when the call gives one, else the
// icon on a filled rounded tile; tile × tile either way.
RecipeNode app_icon_tile(const RecipeAdd& args, std::string fill, std::string_view icon, float tile,
                         float radius, float icon_size, std::string icon_color);

// The words joined greedily into lines no wider than 259 units in the template's type.
std::vector<std::string> wrap_text_lines(std::string_view text, const RecipeText& style);

void build_feature_display(RecipeBuilder& b, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe
