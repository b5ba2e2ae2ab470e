// Read-only questions about a card's layout tree: its slots, whether it holds text or takes
// the width it is given, its main block, the node the group layout settings act on, and
// whether one block holds a set of layers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "qm/core/model/flex/flex.hpp"

namespace qm_core::flex {

struct SolveContext;

using SlotSet = std::unordered_set<std::uint32_t>;

// Adds the node's frame slot, its leaves' slots and those of nested nodes.
void collect_slots(const model::flex::FlexNode& node, SlotSet& slots);
bool has_text(const model::flex::FlexNode& node);
// The positions in [from, to) of the kids that are texts or hold one at some depth.
std::vector<std::size_t> kids_holding_text(std::span<const model::flex::FlexKid* const> kids,
                                           std::size_t from, std::size_t to);
bool fills_across(const model::flex::FlexNode& node, const SolveContext& ctx);

// The block with the most distinct slots (the first of equals); none without blocks.
std::optional<std::size_t> largest_root(std::span<const model::flex::FlexRoot> roots);
// The node of the largest block that the group layout settings act on.
const model::flex::FlexNode* framed_node(std::span<const model::flex::FlexRoot> roots);
model::flex::FlexNode* framed_node(std::span<model::flex::FlexRoot> roots);
// The node reached from `node` through single nested kids, stopping at the first framed one.
model::flex::FlexNode& framed_descendant(model::flex::FlexNode& node);

struct LayoutSummary {
  bool row = false;
  model::clip::LayoutAlign cross = model::clip::LayoutAlign::start;
  model::clip::LayoutAlign justify = model::clip::LayoutAlign::start;
  bool between = false;
  std::vector<std::uint32_t> text_slots;  // of the framed node's direct text kids
};
std::optional<LayoutSummary> layout_summary(const model::flex::FlexLayout& layout);

// Kids split by a set of layers, each list in kid order: a leaf is inside when its slot is in
// the set, a nested node when every leaf slot under it is (one without leaves always is).
struct KidsBySlots {
  std::vector<const model::flex::FlexKid*> inside, rest;
};
KidsBySlots kids_inside_slots(std::span<const model::flex::FlexKid> kids, const SlotSet& slots);

// Whether some block holds every slot of `slots` (an empty set: any block).
bool has_covering_root(const model::flex::FlexLayout& layout, const SlotSet& slots);

}  // namespace qm_core::flex
