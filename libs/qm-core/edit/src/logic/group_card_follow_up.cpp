// The follow-up after an edit: which catalogue cards to solve again, and otherwise which auto
// layout levels the edit touched.
#include <algorithm>
#include <cmath>
#include <map>
#include <variant>

#include "logic/group_layout.hpp"
#include "logic/group_lists.hpp"
#include "qm/core/flex/apply.hpp"
#include "qm/core/flex/tree.hpp"
#include "qm/core/model/clip/clip_steps.hpp"
#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/model/media/word_lists.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/rec/box.hpp"

namespace qm_core::logic {

using model::timeline::lane_stack_order;

namespace {

using model::clip::Clip;
using model::clip::TextContent;
using model::flex::FlexKid;
using model::flex::FlexLayout;
using model::flex::FlexNode;

// Keeps the order in which groups were first seen, which is also the order they are solved in.
void note(std::vector<GroupId>& list, const GroupId& id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

// Null when the clip has no content or its content isn't text.
const TextContent* text_of(const Clip& c) {
  return c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
}

// Whether the type the text measurer reads differs between the two clips.
bool text_look_differs(const Clip& a, const Clip& b) {
  const TextContent* x = text_of(a);
  const TextContent* y = text_of(b);
  // Two clips without text don't differ, but gaining or losing text counts as a change.
  if (!x && !y) return false;
  if (!x || !y) return true;
  return x->text != y->text || x->size != y->size || x->weight != y->weight || x->font != y->font ||
         x->italic != y->italic || x->caps != y->caps || x->tracking != y->tracking ||
         x->text_case != y->text_case || x->line_height != y->line_height ||
         x->word_spacing != y->word_spacing;
}

// The clip's group path: the group's id and layout, then its parts.
bool same_group_path(const Clip& a, const Clip& b) {
  // Two clips outside any group count as the same path; if just one is in a group they differ.
  if (!a.group || !b.group) return !a.group && !b.group;
  return a.group->id == b.group->id && a.group->layout == b.group->layout &&
         a.group->parts == b.group->parts;
}

// The level of each slot: the stacking position of its clip's lane, front highest.
using SlotLevels = std::map<std::uint32_t, std::size_t>;

// Reads order from back to front, so a higher index lies further forward. When several clips share
// a slot the frontmost decides, and a clip whose lane isn't in order adds nothing.
SlotLevels slot_levels(std::span<const Clip> clips,
                       const std::vector<model::timeline::LaneKey>& order) {
  SlotLevels out;
  for (const Clip& c : clips) {
    if (!c.flex) continue;
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i].track == c.track && order[i].lane_index == c.lane_index) {
        auto& level = out[c.flex->slot];
        level = std::max(level, i);
      }
  }
  return out;
}

// Declared ahead because kid_level and node_level call each other down the tree.
std::optional<std::size_t> kid_level(const FlexKid& k, const SlotLevels& levels);

// A node is as far forward as the frontmost thing in it, counting its own frame and its children
// at any depth. Empty when none of them has a level.
std::optional<std::size_t> node_level(const FlexNode& n, const SlotLevels& levels) {
  std::optional<std::size_t> best;
  if (n.frame)
    if (const auto it = levels.find(*n.frame); it != levels.end()) best = it->second;
  for (const FlexKid& k : n.kids)
    if (const auto l = kid_level(k, levels)) best = best ? std::max(*best, *l) : *l;
  return best;
}

std::optional<std::size_t> kid_level(const FlexKid& k, const SlotLevels& levels) {
  std::optional<std::uint32_t> slot;
  if (const auto* f = std::get_if<model::flex::kid::Fixed>(&k))
    slot = f->slot;
  else if (const auto* t = std::get_if<model::flex::kid::Text>(&k))
    slot = t->slot;
  else if (const auto* b = std::get_if<rec::Box<FlexNode>>(&k))
    return node_level(**b, levels);
  if (const auto it = levels.find(*slot); it != levels.end()) return it->second;
  return std::nullopt;
}

// Children in front first, children without a level after them in their order.
bool sort_by_level(FlexNode& node, const SlotLevels& levels) {
  bool moved = false;
  for (FlexKid& k : node.kids)
    if (auto* b = std::get_if<rec::Box<FlexNode>>(&k)) moved = sort_by_level(**b, levels) || moved;
  std::vector<std::size_t> order(node.kids.size());
  std::vector<std::optional<std::size_t>> at;
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
    // Levels are read before any child is moved, as the sort works on indices into this list.
    at.push_back(kid_level(node.kids[i], levels));
  }
  // Stable, so children on the same level and those without one keep their order: levels 1, none
  // and 3 give the order 2, 0, 1.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (!at[a]) return false;
    if (!at[b]) return true;
    return *at[a] > *at[b];
  });
  bool same = true;
  for (std::size_t i = 0; i < order.size(); ++i) same = same && order[i] == i;
  if (same) return moved;
  std::vector<FlexKid> kids;
  for (std::size_t i : order) kids.push_back(std::move(node.kids[i]));
  node.kids = std::move(kids);
  return true;
}

// Works on its own copy, so the caller can sort one tree by two different stackings and compare
// the results.
FlexLayout sorted_by(FlexLayout tree, const SlotLevels& levels) {
  for (auto& r : tree.roots) sort_by_level(r.node, levels);
  return tree;
}

// The card groups whose clips hold a layout tree.
std::vector<GroupId> groups_with_cards(std::span<const Clip> clips) {
  std::vector<GroupId> out;
  for (const Clip& c : clips)
    if (c.group && c.flex && c.flex->tree) note(out, c.group->id);
  return out;
}

// The clips of each card of a group: one card for the whole group unless several clips hold a
// tree, and then each tree's outermost level that holds no other tree.
std::vector<std::vector<std::size_t>> split_cards(const std::vector<Clip>& members) {
  // The clips that hold a tree. Every member must have a group, since it is read below without a
  // check.
  std::vector<std::size_t> roots;
  for (std::size_t i = 0; i < members.size(); ++i)
    if (members[i].flex && members[i].flex->tree) roots.push_back(i);
  std::vector<std::size_t> all(members.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  if (roots.size() <= 1) return {all};
  std::vector<std::vector<std::size_t>> cards;
  for (std::size_t r : roots) {
    const Clip& root = members[r];
    // Tries the whole group first, then its parts in their stored order, leaving out the inner
    // ones.
    std::vector<GroupId> levels{root.group->id};
    for (const auto& p : root.group->parts)
      if (!p.inner) levels.push_back(p.id);
    for (const GroupId& level : levels) {
      // A level fits only if no other tree's clip is inside it. With two trees in parts A and B of
      // one group, the group holds both and is passed over, so A and B become the cards.
      const bool alone = std::none_of(roots.begin(), roots.end(), [&](std::size_t o) {
        return o != r && members[o].group->contains(level);
      });
      if (!alone) continue;
      std::vector<std::size_t> card;
      for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].group->contains(level)) card.push_back(i);
      cards.push_back(std::move(card));
      break;
    }
  }
  return cards;
}

}  // namespace

// Compares a clip before and after an edit and notes the groups whose layout it may have upset. A
// null after means the clip was removed.
void scan_clip_change(LayoutScan& scan, const Clip& before, const Clip* after) {
  if (!after) {
    if (before.group) note(scan.layout_groups, before.group->id);
    return;
  }
  // Recorded apart from the layout groups, and without the check for repeats that note makes.
  if (after->group && before.preset_ref != after->preset_ref)
    scan.preset_groups.push_back(after->group->id);
  // A laid-out clip that changed its group or its place in it makes the group it now belongs to
  // due for a new solve.
  if (after->flex && after->group && !same_group_path(before, *after))
    note(scan.layout_groups, after->group->id);
  if (!before.group && !after->group) return;
  // Prefers the group the clip is in now; the old one counts only if the clip has left its group.
  const GroupId owner = after->group ? after->group->id : before.group->id;
  if (!before.flex) return;
  // The clip has given up its slot, so the rest of the card has to be laid out without it.
  if (!after->flex) {
    note(scan.layout_groups, owner);
    return;
  }
  // Other edits don't change how much room the clip asks for, so they need no new layout.
  if (!text_look_differs(before, *after) && before.sizing == after->sizing) return;
  const TextContent* x = text_of(before);
  const TextContent* y = text_of(*after);
  if (x && y) {
    // A new size with a new box height was set by hand, box and all.
    if (x->text == y->text && x->size != y->size &&
        std::fabs(before.transform.height - after->transform.height) > 1e-5f)
      return;
    // Reached when the text changed along with the size, or when the size changed and the box
    // height didn't, so the box no longer tells the text's true extent.
    if (x->size != y->size) scan.remeasure.emplace_back(after->id, y->size);
  }
  note(scan.layout_groups, owner);
}

// Expects the project with the changes already applied, since it compares against the current
// clips and stack. Returns the further clip changes that bring the touched cards back in line, or
// nothing when no clip would change; in that case the record goes to follow_up_record_changes
// instead.
std::optional<edit::ChangeList> layout_follow_ups(const model::project::Project& project,
                                                  const edit::ChangeList& changes,
                                                  LayoutFollowUp& record) {
  const std::span<const Clip> clips = project.timeline.clips;
  bool stacking_edit = false;
  // Only a lone stacking change counts, and only while the record holds none, so a second pass
  // with the same record doesn't take it for a new one.
  if (changes.size() == 1 && !record.stacking)
    if (const auto* s = std::get_if<edit::change::StackChanged>(&changes.front())) {
      record.stacking.emplace(s->before, s->after);
      stacking_edit = true;
    }

  LayoutScan scan;
  for (const edit::Change& c : changes) {
    if (const auto* a = std::get_if<edit::change::ClipAdded>(&c))
      scan_clip_change(scan, a->clip, &a->clip);
    else if (const auto* r = std::get_if<edit::change::ClipRemoved>(&c))
      scan_clip_change(scan, r->clip, nullptr);
    else if (const auto* x = std::get_if<edit::change::ClipChanged>(&c))
      scan_clip_change(scan, x->before, &x->after);
  }
  // A stacking edit names no clips, so every group with a card is a candidate; cards whose order
  // stays the same are dropped further down.
  if (stacking_edit)
    for (const GroupId& g : groups_with_cards(clips)) note(scan.layout_groups, g);
  // Only groups that still hold a card have anything to solve.
  std::erase_if(scan.layout_groups, [&](const GroupId& g) {
    return model::clip::flex_clips_with_tree(model::clip::flex_clips_in_group(clips, g)).empty();
  });
  if (scan.layout_groups.empty()) {
    follow_up_record_changes(changes, record);
    return std::nullopt;
  }

  const auto [cw, ch] = project.canvas_size();
  edit::ChangeList out;
  for (const GroupId& g : scan.layout_groups) {
    // The solve works on copies. source remembers where each came from, so the results can be
    // compared with the project at the end.
    std::vector<Clip> members;
    std::vector<std::size_t> source;
    for (std::size_t i = 0; i < clips.size(); ++i)
      if (clips[i].group && clips[i].group->id == g) {
        members.push_back(clips[i]);
        source.push_back(i);
      }
    for (const std::vector<std::size_t>& card : split_cards(members)) {
      std::vector<Clip> copies = model::media::clips_at_indices(members, card);
      const std::optional<FlexLayout> held = model::clip::first_flex_tree(copies);
      if (!held) continue;
      FlexLayout tree = *held;
      // Sorts the tree by the old and the new stacking and takes the new order only if the two
      // differ. A tree whose child order never followed the stacking is thus left alone when the
      // edit doesn't affect its own clips.
      if (record.stacking && stacking_edit) {
        const auto was =
            slot_levels(copies, lane_stack_order(project.timeline, record.stacking->first));
        const auto now =
            slot_levels(copies, lane_stack_order(project.timeline, project.timeline.stack));
        FlexLayout after = sorted_by(tree, now);
        if (!(sorted_by(tree, was) == after)) tree = std::move(after);
        // Nothing to solve for this card, so its clips stay as they are and produce no change.
        if (tree == *held) continue;
      }
      // A card moved or resized as a whole is solved in its own frame and put back.
      if (const auto mapping = card_frame_mapping(copies, cw, ch)) {
        // Kept from before and after the mapping because putting the card back takes both along
        // with the solved clips.
        const std::vector<Clip> original = copies;
        map_card_clips(copies, *mapping, cw, ch, true);
        const std::vector<Clip> mapped = copies;
        flex::apply_clip_layouts(copies, tree, {}, cw, ch);
        map_card_clips_back(copies, mapped, original, *mapping, cw, ch);
      } else {
        flex::apply_clip_layouts(copies, tree, {}, cw, ch);
      }
      // The tree keeps the group settings it took, so the next solve starts from it.
      for (Clip& c : copies)
        if (c.flex && c.flex->tree) {
          // Only the first clip with a tree receives it, and the loop stops there.
          c.flex->tree = tree;
          break;
        }
      // Written back before the next card is taken, so a later card of the same group starts from
      // these results.
      for (std::size_t k = 0; k < card.size(); ++k) members[card[k]] = std::move(copies[k]);
    }
    // Only clips that really differ become changes, so a solve that moves nothing leaves the list
    // empty and ends like the case without groups.
    for (std::size_t k = 0; k < members.size(); ++k)
      if (!(members[k] == clips[source[k]]))
        edit::push_clip_changed(out, clips[source[k]], members[k]);
  }
  if (out.empty()) {
    follow_up_record_changes(changes, record);
    return std::nullopt;
  }
  return out;
}

}  // namespace qm_core::logic
