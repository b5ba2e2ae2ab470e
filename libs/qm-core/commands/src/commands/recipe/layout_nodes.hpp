// Turning a widget scene's tagged nodes (comment cards, players, small overlay widgets) into
// layout nodes: the design blue becomes the call's accent, named texts its words, avatar
// slots its pictures, the logo slot its logo, and boxes marked live stay or go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "commands/recipe/node.hpp"
#include "qm/core/catalog/widget_nodes.hpp"
#include "qm/core/commands/recipe.hpp"

namespace qm_core::commands::recipe {

struct LayoutContext {
  std::int64_t base = 0;   // first second a live counter shows
  std::int64_t total = 0;  // seconds shown by fixed time texts, the upper end of pairs
  std::vector<std::string> avatars;
  std::string accent = "#2F6BFF";
  const RecipeAdd* args = nullptr;
  float counter = 0;  // seconds a live counter covers
  bool stagger = false;
  bool show_live = true;
};

// The design's own blue, which every design colour of that exact spelling gives way to.
inline constexpr std::string_view design_accent = "#2F6BFF";

// The colour with the design blue swapped for `accent`.
std::string accent_rule(const std::string& colour, const std::string& accent);

// Seconds as minutes and two-digit seconds ("1:05"); negative values count as 0.
std::string minutes_seconds(std::int64_t seconds);

// The placeholder colour pair of avatar number n.
std::pair<std::string, std::string> avatar_palette(std::uint64_t n);

RecipeNode recipe_node_from_layout(const ::qm_core::catalog::layouts::WidgetNode& node,
                                   const LayoutContext& ctx, int depth);

// A layered node's kids one level down, each at its stored offset.
std::vector<node::Pinned> child_nodes_nested(
    std::span<const ::qm_core::catalog::layouts::widget::Placed> kids, const LayoutContext& ctx,
    int depth);
// A box's kids one level down; with `stagger` on, the scene root's box kids come in
// (first + i) × 0.55 s apart, i counting every kid.
std::vector<RecipeNode> child_nodes_staggered(
    std::span<const ::qm_core::catalog::layouts::WidgetNode> kids, const LayoutContext& ctx,
    int depth, bool stagger, std::size_t first);

}  // namespace qm_core::commands::recipe
