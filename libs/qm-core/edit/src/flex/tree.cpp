/*
 * Answers questions about a node tree without measuring it: which slots it holds, whether it
 * contains text, whether it fills its width and which node carries the frame. Most of these are
 * recursive walks that treat fixed and text kids as leaves and descend into boxed nodes. The frame
 * lookups first pick the root with the most slots and then step down through its plain wrappers.
 * Results that are pointers refer into the caller's tree and last only as long as it does.
 */
#include "qm/core/flex/tree.hpp"

#include <algorithm>
#include <variant>

#include "qm/core/flex/solve.hpp"
#include "qm/core/rec/box.hpp"

namespace qm_core::flex {

namespace {

using model::flex::FlexKid;
using model::flex::FlexNode;
using model::flex::FlexRoot;
namespace kid = model::flex::kid;

const FlexNode* nested(const model::flex::FlexKid& k) {
  const auto* b = std::get_if<rec::Box<FlexNode>>(&k);
  return b ? b->get() : nullptr;
}

bool slot_fills(const SolveContext& ctx, std::uint32_t slot) {
  const auto it = ctx.sizing.find(slot);
  return it != ctx.sizing.end() && it->second.sizing.width == model::clip::LayerSize::fill;
}

// A template so that const and mutable trees share one walk. It steps through frameless nodes with
// a single nested kid, and stops at a frame, at a leaf or where there are several kids. The result
// may therefore have no frame.
template <class Node>
Node* framed_from(Node* node) {
  while (!node->frame && node->kids.size() == 1) {
    auto* b = std::get_if<rec::Box<FlexNode>>(&node->kids.front());
    if (!b) break;
    node = b->get();
  }
  return node;
}

}  // namespace

// Gathers frames as well as leaves. A slot used twice counts once.
void collect_slots(const FlexNode& node, SlotSet& slots) {
  if (node.frame) slots.insert(*node.frame);
  for (const auto& k : node.kids) {
    if (const auto* f = std::get_if<kid::Fixed>(&k))
      slots.insert(f->slot);
    else if (const auto* t = std::get_if<kid::Text>(&k))
      slots.insert(t->slot);
    else if (const FlexNode* n = nested(k))
      collect_slots(*n, slots);
  }
}

bool has_text(const FlexNode& node) {
  for (const auto& k : node.kids) {
    if (std::holds_alternative<kid::Text>(k)) return true;
    if (const FlexNode* n = nested(k); n && has_text(*n)) return true;
  }
  return false;
}

// The indexes come out in ascending order, which measure_node depends on when it adds up the rigid
// kids. A value of to beyond the end is cut to the size.
std::vector<std::size_t> kids_holding_text(std::span<const FlexKid* const> kids, std::size_t from,
                                           std::size_t to) {
  std::vector<std::size_t> out;
  for (std::size_t i = from; i < std::min(to, kids.size()); ++i) {
    const FlexKid& k = *kids[i];
    const FlexNode* n = nested(k);
    if (std::holds_alternative<kid::Text>(k) || (n && has_text(*n))) out.push_back(i);
  }
  return out;
}

namespace {

// The distinct leaf slots under the node, stopping once there are more than `most`.
void leaf_slots(const FlexNode& node, SlotSet& slots, std::size_t most) {
  for (const auto& k : node.kids) {
    // Checked before each kid, so a large subtree is left early once the answer is settled.
    if (slots.size() > most) return;
    if (const auto* f = std::get_if<kid::Fixed>(&k))
      slots.insert(f->slot);
    else if (const auto* t = std::get_if<kid::Text>(&k))
      slots.insert(t->slot);
    else if (const FlexNode* n = nested(k))
      leaf_slots(*n, slots, most);
  }
}

}  // namespace

// A nested node is inside only when all its leaf slots are; its frame is not considered. One
// without leaves counts as inside. Both lists keep the order of kids and point into it.
KidsBySlots kids_inside_slots(std::span<const FlexKid> kids, const SlotSet& slots) {
  KidsBySlots out;
  for (const FlexKid& k : kids) {
    bool in = false;
    if (const auto* f = std::get_if<kid::Fixed>(&k)) {
      in = slots.contains(f->slot);
    } else if (const auto* t = std::get_if<kid::Text>(&k)) {
      in = slots.contains(t->slot);
    } else if (const FlexNode* n = nested(k)) {
      SlotSet under;
      // More distinct leaves than slots has cannot all be in it, so for two slots the walk gives
      // up at the third leaf.
      leaf_slots(*n, under, slots.size());
      in = under.size() <= slots.size() &&
           std::all_of(under.begin(), under.end(),
                       [&](std::uint32_t s) { return slots.contains(s); });
    }
    (in ? out.inside : out.rest).push_back(&k);
  }
  return out;
}

// The order of the tests sets the priority. The fill flag wins, then the frame's sizing decides
// either way, whatever the kids say. A frame without sizing falls through to the node's own width,
// which rules filling out, and only then can a filling kid make the node fill.
bool fills_across(const FlexNode& node, const SolveContext& ctx) {
  if (node.fill) return true;
  if (node.frame) {
    const auto it = ctx.sizing.find(*node.frame);
    if (it != ctx.sizing.end()) return it->second.sizing.width == model::clip::LayerSize::fill;
  }
  if (node.w) return false;
  for (const auto& k : node.kids) {
    if (const auto* f = std::get_if<kid::Fixed>(&k)) {
      if (slot_fills(ctx, f->slot)) return true;
    } else if (const auto* t = std::get_if<kid::Text>(&k)) {
      if (slot_fills(ctx, t->slot)) return true;
    } else if (const FlexNode* n = nested(k); n && fills_across(*n, ctx)) {
      return true;
    }
  }
  return false;
}

std::optional<std::size_t> largest_root(std::span<const FlexRoot> roots) {
  std::optional<std::size_t> best;
  std::size_t most = 0;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    SlotSet s;
    collect_slots(roots[i].node, s);
    // Only a strictly larger count replaces the best, so the earliest root wins a tie. The test on
    // best lets a first root without slots be chosen, so the result is empty only when there are
    // no roots.
    if (!best || s.size() > most) {
      best = i;
      most = s.size();
    }
  }
  return best;
}

const FlexNode* framed_node(std::span<const FlexRoot> roots) {
  const auto i = largest_root(roots);
  return i ? framed_from(&roots[*i].node) : nullptr;
}

FlexNode* framed_node(std::span<FlexRoot> roots) {
  const auto i = largest_root(std::span<const FlexRoot>(roots));
  return i ? framed_from(&roots[*i].node) : nullptr;
}

// The walk starts from a real node and moves only to existing kids, so there is always a node to
// return.
FlexNode& framed_descendant(FlexNode& node) { return *framed_from(&node); }

// Lists only texts that are direct kids of the framed node, in their order; texts deeper down are
// left out.
std::optional<LayoutSummary> layout_summary(const model::flex::FlexLayout& layout) {
  const FlexNode* n = framed_node(layout.roots);
  if (!n) return std::nullopt;
  LayoutSummary s{n->row, n->cross, n->justify, n->between, {}};
  for (const auto& k : n->kids)
    if (const auto* t = std::get_if<kid::Text>(&k)) s.text_slots.push_back(t->slot);
  return s;
}

// One root must hold all the slots by itself; slots spread over two roots do not count. An empty
// set is covered as soon as there is any root.
bool has_covering_root(const model::flex::FlexLayout& layout, const SlotSet& slots) {
  for (const FlexRoot& r : layout.roots) {
    SlotSet held;
    collect_slots(r.node, held);
    // A root with fewer distinct slots cannot hold them all, so it is passed over without
    // comparing.
    if (held.size() < slots.size()) continue;
    bool all = true;
    for (std::uint32_t s : slots)
      if (!held.contains(s)) {
        all = false;
        break;
      }
    if (all) return true;
  }
  return false;
}

}  // namespace qm_core::flex
