// The explainer: a short lesson drawn as layout blocks, one step at a time, each step an icon
// and a few words ("icon_step"), the steps in order joined by a line a dot travels along
// ("how_it_works"), or a recap line over the settled row of steps (any other look).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/recipe/builder.hpp"
#include "commands/recipe/node.hpp"

namespace qm_core::commands::recipe::explainer {

// The icon for a step: the explicit name when the icon set has it, else the first key word of
// the text, else the best search hit of its longer words, else a fallback by index.
std::string step_icon(std::optional<std::string_view> explicit_name, std::string_view text,
                      std::size_t index);

// A rounded square of side b (corner r) tinted with the colour, holding the icon at size i.
RecipeStack icon_badge(std::string_view icon, std::string_view colour, float b, float r, float i);

// The line joining neighbouring boxes (x, y, width, height in px): from where the line between
// two centres leaves the first box to where it enters the second, `margin` further out. The
// points, two per pair.
std::vector<std::array<float, 2>> connect_steps(const std::vector<std::array<float, 4>>& boxes,
                                                float margin);

void build(RecipeBuilder& b, const RecipeAdd& args, std::string_view look);

}  // namespace qm_core::commands::recipe::explainer
