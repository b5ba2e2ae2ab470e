// Camera, depth, chart and pointer recipes: camera moves over the canvas, cards and glows in
// depth, words flying at the viewer, chart generators and a selection with a cursor.
#pragma once

#include <string_view>

#include "commands/recipe/build_recipe.hpp"

namespace qm_core::commands::recipe {

bool is_camera_recipe(Recipe recipe);
void build_camera_recipe(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args,
                         const TitleFrame& f);

// The box scaled about the canvas centre so that it keeps its apparent size at depth z px.
CanvasRect depth_scaled(const CanvasRect& r, float z);

// 0.2126 R + 0.7152 G + 0.0722 B of a "#RRGGBB" text, a channel that doesn't read counting 255.
float accent_luminance(std::string_view color);

}  // namespace qm_core::commands::recipe
