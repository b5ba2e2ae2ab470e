// Adding a recipe: the setting a recipe is built in, and putting its built layers on the
// timeline (the body itself is `run` in qm/core/commands/recipe.hpp).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/commands/recipe.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::recipe {

// What a recipe is built from, settled from the arguments and the project.
struct RecipeSetting {
  Time start{};
  float seconds = 0;               // the length
  CanvasRect box{0, 0, 1, 1};      // canvas fractions
  float canvas_ratio = 16.0f / 9;  // width / height
  std::string color{};
  std::string accent{};
  std::optional<ClipId> video{};  // the video a video recipe works on
};

// The recipe's own length in seconds when `duration` is left out.
float default_seconds(Recipe recipe);

// The checks and defaults that come before the build: start, length, box, colours, and the
// video (with its person cut-out) a video recipe needs.
std::expected<RecipeSetting, edit::CoreError> recipe_setting(const Project& project,
                                                             const RecipeAdd& args);

// The built and merged layers put on the timeline: keyframes outside a layer pulled onto its
// edges, layers fitted to a box that is not the whole canvas, their lanes stacked above the
// video they work on, and each added; refused when one lands on a locked lane.
Result place_recipe_layers(const Project& project, Recipe recipe, const RecipeSetting& setting,
                           std::vector<model::clip::Clip> built);

}  // namespace qm_core::commands::recipe
