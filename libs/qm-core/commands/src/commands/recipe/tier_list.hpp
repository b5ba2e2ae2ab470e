// The tier list recipe: rows of tiers, each a letter badge and item chips popping in one after
// another across the chart.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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

// The (text, icon) of each element of a JSON list, members that aren't strings read as empty;
// an element whose two are blank is left out (the kept ones are not trimmed).
std::vector<Item> tier_item(const nlohmann::json& list);
// The ("name", "items") of each element of a JSON list.
std::vector<Tier> tier_rows(const nlohmann::json& list);

// One card per tier: the name in a box (the accent's for the first tier) beside its words as
// chips flowing into rows no wider than `max_row_w`; `counter` counts words across all tiers
// and spaces their entrances 0.12 s apart from 0.25 s.
std::vector<RecipeNode> tier_cards(std::span<const Tier> tiers, float max_row_w,
                                   const std::string& accent, std::size_t& counter);
// The tiers of the options "tiers" (an array), else of "words", else the samples.
std::vector<Tier> read_tiers(const RecipeAdd& args);

// One item chip: its icon when the built-in set has it, its label when not blank.
RecipeNode pill_node(const std::string& label, const std::string& icon, float delay);

void build(RecipeBuilder& b, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe::tier_list
