// The tier list recipe: rows of tiers, each a letter badge and item chips popping in one after
// another across the chart.
#pragma once

#include <string>
#include <vector>

#include "commands/recipe/builder.hpp"
#include "commands/recipe/node.hpp"

namespace qm_core::commands::recipe::tier_list {

struct Item {
  std::string text, icon;
  bool operator==(const Item&) const = default;
};
struct Tier {
  std::string name;
  std::vector<Item> items;
  bool operator==(const Tier&) const = default;
};

std::vector<Tier> sample_tiers();
// The tiers of the options "tiers" (an array), else of "words", else the samples.
std::vector<Tier> read_tiers(const RecipeAdd& args);

// One item chip: its icon when the built-in set has it, its label when not blank.
RecipeNode pill_node(const std::string& label, const std::string& icon, float delay);

void build(RecipeBuilder& b, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe::tier_list
