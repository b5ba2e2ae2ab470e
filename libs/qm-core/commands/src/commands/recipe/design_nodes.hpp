// Turning a board design's node tree into layout nodes: texts take the call's words, picture
// boxes its media, fonts keep to a fixed set, and every design node is wrapped in a group node
// carrying its index in visiting order, so the layers it produced can be found again.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/recipe/node.hpp"
#include "qm/core/catalog/design_nodes.hpp"
#include "qm/core/commands/recipe.hpp"

namespace qm_core::commands::recipe {

using ::qm_core::catalog::layouts::SceneNode;

// The design nodes met so far, a node before its kids; a node's index here is its path index.
using DesignPath = std::vector<const SceneNode*>;

// The node and everything below it as layout nodes; appends each design node to `path`.
RecipeNode design_node_to_layout(const SceneNode& node, const RecipeAdd& args, DesignPath& path);

// Each kid as a layout node, in order.
std::vector<RecipeNode> child_nodes(std::span<const SceneNode> kids, const RecipeAdd& args,
                                    DesignPath& path);
// Each kid as a layout node at its own position (the panel's corner when it has none).
std::vector<node::Pinned> child_nodes_placed(std::span<const SceneNode> kids, const RecipeAdd& args,
                                             DesignPath& path);

// Whether the node or any node below it is of exactly that kind.
bool design_tree_has_kind(std::string_view kind, const SceneNode& node);

// An icon node for the trimmed name when the icon set has it; none otherwise.
std::optional<node::Icon> icon_node_exact(std::string_view name, std::string color, float size);

// The first corner radius of a design node (0 when none).
float design_first_radius(const SceneNode& node);

}  // namespace qm_core::commands::recipe
