/*
 * Adjusts the sub-group paths (ClipGroup::parts) of a set of clips in two ways: it drops the
 * leading levels they all share, or builds levels from the boxes of their flex layout tree. Clips
 * are matched to boxes by slot number. Each public function has one overload for clips and one for
 * pointers, and both change the clips in place.
 */
#include "qm/core/model/clip/group_levels.hpp"

#include "qm/core/model/clip/clip_steps.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qm_core::model::clip {

namespace {

using flex::FlexKid;
using flex::FlexNode;

std::vector<Clip*> pointers(std::span<Clip> clips) {
  std::vector<Clip*> v;
  v.reserve(clips.size());
  for (Clip& c : clips) v.push_back(&c);
  return v;
}

const FlexNode* nested(const FlexKid& kid) {
  if (const auto* box =
          std::get_if<rec::Box<FlexNode>>(&static_cast<const flex::FlexKidBase&>(kid)))
    return box->get();
  return nullptr;
}

// Gathers the slots of the whole subtree. A node's frame is a slot too, so the clip in that slot
// counts as part of the box.
void collect_slots(const FlexNode& node, std::vector<std::uint32_t>& out) {
  if (node.frame) out.push_back(*node.frame);
  for (const FlexKid& kid : node.kids) {
    const auto& k = static_cast<const flex::FlexKidBase&>(kid);
    if (const auto* fixed = std::get_if<flex::kid::Fixed>(&k))
      out.push_back(fixed->slot);
    else if (const auto* text = std::get_if<flex::kid::Text>(&k))
      out.push_back(text->slot);
    else if (const FlexNode* child = nested(kid))
      collect_slots(*child, out);
  }
}

bool slot_among(const Clip& clip, const std::vector<std::uint32_t>& slots) {
  return clip.flex && std::find(slots.begin(), slots.end(), clip.flex->slot) != slots.end();
}

// A box with two or more clips becomes a level; one with fewer adds none and passes the path on
// unchanged. Parts are set before going deeper, so inner boxes overwrite them with longer paths.
// If box A has slots 1, 2, 3 and box B inside it 2, 3, clip 1 ends with [A] and clips 2 and 3 with
// [A, B].
void walk(const FlexNode& node, const std::vector<GroupPart>& running,
          const std::vector<Clip*>& clips) {
  for (const FlexKid& kid : node.kids) {
    const FlexNode* child = nested(kid);
    if (!child) continue;
    std::vector<std::uint32_t> slots;
    collect_slots(*child, slots);
    const auto count = std::count_if(clips.begin(), clips.end(),
                                     [&](const Clip* c) { return slot_among(*c, slots); });
    if (count >= 2) {
      std::vector<GroupPart> levels = running;
      GroupPart level;
      level.id = GroupId::random();
      level.name = "Group";
      level.inner = true;
      levels.push_back(std::move(level));
      for (Clip* c : clips)
        if (c->group && slot_among(*c, slots)) c->group->parts = levels;
      walk(*child, levels, clips);
    } else {
      walk(*child, running, clips);
    }
  }
}

// Each round checks every clip before erasing, so a level goes from all or from none. [A, B] and
// [A, C] become [B] and [C], then the loop stops.
void strip_levels(const std::vector<Clip*>& clips) {
  if (clips.empty()) return;
  for (;;) {
    const Clip& first = *clips.front();
    if (!first.group || first.group->parts.empty()) return;
    const GroupId shared = first.group->parts.front().id;
    for (const Clip* c : clips)
      if (!c->group || c->group->parts.empty() || c->group->parts.front().id != shared) return;
    for (Clip* c : clips) c->group->parts.erase(c->group->parts.begin());
  }
}

void levels_from_layout(const std::vector<Clip*>& clips) {
  // One clip with parts is enough to leave all of them alone, so existing levels aren't replaced.
  for (const Clip* c : clips)
    if (c->group && !c->group->parts.empty()) return;
  const std::optional<flex::FlexLayout> tree = first_flex_tree(clips);
  if (!tree || tree->roots.empty()) return;

  // The root with the most slots stands for the group itself and gets no level; on a tie the first
  // wins.
  const FlexNode* picked = nullptr;
  std::size_t most = 0;
  for (const flex::FlexRoot& root : tree->roots) {
    std::vector<std::uint32_t> slots;
    collect_slots(root.node, slots);
    if (!picked || slots.size() > most) {
      picked = &root.node;
      most = slots.size();
    }
  }
  // Steps through frameless wrappers around a single box, which would otherwise become a level
  // holding everything.
  while (!picked->frame && picked->kids.size() == 1) {
    const FlexNode* only = nested(picked->kids.front());
    if (!only) break;
    picked = only;
  }
  walk(*picked, {}, clips);
}

}  // namespace

void strip_shared_group_levels(std::span<Clip> clips) { strip_levels(pointers(clips)); }

void strip_shared_group_levels(std::span<Clip* const> clips) {
  strip_levels(std::vector<Clip*>(clips.begin(), clips.end()));
}

void group_levels_from_layout(std::span<Clip> clips) { levels_from_layout(pointers(clips)); }

void group_levels_from_layout(std::span<Clip* const> clips) {
  levels_from_layout(std::vector<Clip*>(clips.begin(), clips.end()));
}

}  // namespace qm_core::model::clip
