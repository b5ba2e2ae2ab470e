// The design board: one ready-made scene or element of the board designs, recoloured to the
// call's title and accent colours, filled from its options, scaled onto the canvas, given the
// looks layout nodes can't carry and animated in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/recipe/builder.hpp"
#include "qm/core/catalog/design_nodes.hpp"

namespace qm_core::commands::recipe {

// A colour swap: colours whose first seven characters are `from` (any letter case) take `to`.
struct ColourRule {
  std::string from;
  std::string to;
};

// Both have at least 7 bytes and agree in them, ignoring ASCII case.
bool colour_prefix_eq(std::string_view a, std::string_view b);

// Swaps the colour under the rule: the target's first 9 characters when it has 9 or more (any
// alpha of the old colour dropped), else the target and the old colour's alpha. False when the
// colour doesn't match or the target is shorter than 7.
bool replace_colour_prefix(std::string& colour, const ColourRule& rule);

// Recolours the node and everything below it: title-sized texts (size at least `title_size`)
// by the title rule, every other colour by the accent rule.
void recolour_design_tree(::qm_core::catalog::layouts::SceneNode& node, const ColourRule* title,
                          const ColourRule* accent, float title_size);

void build_design_board(RecipeBuilder& b, const RecipeAdd& args);

// Why a promotional scene call can't be built: its board names a design the board catalogue
// doesn't hold (or none). Nothing for any other call.
std::optional<std::string> design_board_refusal(Recipe recipe, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe
