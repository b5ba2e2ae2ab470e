// The merge of a recipe's layout roots: separate blocks that sit in one evenly spaced row or
// column become one root, so that one layout places the whole scene.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "commands/recipe/builder.hpp"

namespace qm_core::commands::recipe {

// Replaces two or more unrotated roots that line up by one row or column root holding them,
// kept only when solving it leaves every layer within half a canvas pixel of where it was;
// otherwise the build stays exactly as it was. Never fails.
void merge_layout_roots(RecipeBuilder& b);

// The slots under a node: its frame first, then each kid's (depth first).
std::vector<std::uint32_t> node_slots(const model::flex::FlexNode& node);

// Copies of the picked roots' trees, in the order picked, each lone wrapper that adds nothing
// of its own replaced by its kid. Every index must lie inside `roots`.
std::vector<model::flex::FlexKid> merge_picked_nodes(std::span<const std::size_t> picked,
                                                     std::span<const model::flex::FlexRoot> roots);

}  // namespace qm_core::commands::recipe
