// Layers of the project's own media in a recipe: a media item made into a layer exactly as
// adding it to the timeline makes it, then put at the recipe's place and time.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "commands/recipe/builder.hpp"

namespace qm_core::commands::recipe::presenter {

// The project media item whose id (as text) or path equals `key`, as a layer over that box and
// span; none without such an item, for a sound-only item, or when the item can't be added.
std::optional<std::size_t> media_layer(RecipeBuilder& b, std::string_view key,
                                       const CanvasRect& frame, float start, float length,
                                       float radius);

// The child layer follows the parent layer.
void set_parent(RecipeBuilder& b, std::size_t child, std::size_t parent);

}  // namespace qm_core::commands::recipe::presenter
