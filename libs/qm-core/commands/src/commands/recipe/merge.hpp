// The merge of a recipe's layout roots: separate blocks that sit in one evenly spaced row or
// column become one root, so that one layout places the whole scene.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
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

// A slot's rectangle in canvas px: x, y, width, height.
struct SlotRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const SlotRect&) const = default;
};
struct RootFrames {
  std::vector<SlotRect> frames;  // one per root, in root order, up to the first without one
  bool incomplete = false;       // a root had no rectangle: the list stops before it
};
// The rectangle of each root on a canvas of W × H px: its own frame slot's when `slots` holds
// it; else the union of its slots' rectangles, grown by its padding to at least its least
// size and placed by its anchor and alignments inside its room (as it stands when it has no
// least size and no padding). A root none of whose slots `slots` holds ends the list.
RootFrames merge_root_frames(std::span<const model::flex::FlexRoot> roots,
                             const std::map<std::uint32_t, SlotRect>& slots, float canvas_w,
                             float canvas_h);

// Copies of the picked roots' trees, in the order picked, each lone wrapper that adds nothing
// of its own replaced by its kid. Every index must lie inside `roots`.
std::vector<model::flex::FlexKid> merge_picked_nodes(std::span<const std::size_t> picked,
                                                     std::span<const model::flex::FlexRoot> roots);

}  // namespace qm_core::commands::recipe
