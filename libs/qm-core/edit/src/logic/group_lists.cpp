/*
 * Answers questions about groups, lanes and boxes by scanning clip lists linearly, with no caching
 * between calls. Membership tests go through the same small helpers, and the box functions read
 * each clip through a lookup that prefers its edited copy. Several results hold pointers into the
 * caller's clips, so that storage must stay alive and unmoved while they are in use. Depth levels
 * are built in two passes: clip_depth_levels gathers the occupied lane positions, then
 * clip_lane_levels turns each one's rank into a level.
 */
#include "logic/group_lists.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/clip/group_motion.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/rec/box.hpp"

namespace qm_core::logic {

using model::timeline::is_sound_track;
using model::timeline::lane_stack_order;

namespace {

bool in_group(const Clip& c, const GroupId& g) { return c.group && c.group->contains(g); }

// Both fields must agree: the same index on another track is a different lane.
bool same_lane(const LaneKey& k, const Clip& c) {
  return k.track == c.track && k.lane_index == c.lane_index;
}

LayoutBox unite(const LayoutBox& a, const LayoutBox& b) { return unite_boxes(a, b); }

// Returns a reference into `changed` or `c` itself, so it lives no longer than whichever it came
// from. If `changed` holds an id twice, the first one wins.
const Clip& changed_copy(const Clip& c, std::span<const Clip> changed) {
  for (const Clip& x : changed)
    if (x.id == c.id) return x;
  return c;
}

// Whether the member stays open: its first non-inner part from `level` on is not handled.
bool open_at(const Clip& c, std::size_t level, std::span<const GroupId> handled) {
  // Reads `c.group` without testing it, so callers must have established that the clip is grouped.
  const auto& parts = c.group->parts;
  for (std::size_t i = level; i < parts.size(); ++i) {
    if (parts[i].inner) continue;
    // The first non-inner part settles the answer and later ones are not looked at. With parts A,
    // B (inner), C, D and level 1, only C is checked, so a handled D leaves the member open.
    return std::find(handled.begin(), handled.end(), parts[i].id) == handled.end();
  }
  // Also reached when `level` is past the last part, as for a member nested less deeply than the
  // level asked about.
  return true;
}

}  // namespace

std::vector<std::pair<std::size_t, const Clip*>> visual_members_indexed(std::span<const Clip> clips,
                                                                        std::size_t first,
                                                                        const GroupId& group) {
  // Indices are offset by `first` so that a slice can report places in the longer list: with
  // `first` 10, the slice's third clip gets 12.
  std::vector<std::pair<std::size_t, const Clip*>> out;
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (in_group(clips[i], group) && !is_sound_track(clips[i].track))
      out.emplace_back(first + i, &clips[i]);
  return out;
}

std::vector<std::size_t> members_open_at_level(std::span<const Clip* const> members,
                                               std::size_t start, std::size_t level,
                                               std::span<const GroupId> handled,
                                               const GroupId& group) {
  // The in_group test has to come before open_at, which dereferences the group. Results are
  // positions in the whole of `members`, not relative to `start`.
  std::vector<std::size_t> out;
  for (std::size_t i = start; i < members.size(); ++i)
    if (in_group(*members[i], group) && open_at(*members[i], level, handled)) out.push_back(i);
  return out;
}

std::vector<std::pair<GroupId, std::size_t>> non_inner_part_ids_indexed(
    std::optional<std::pair<GroupId, std::size_t>> given,
    std::span<const model::clip::GroupPart> parts, std::size_t start) {
  std::vector<std::pair<GroupId, std::size_t>> out;
  if (given) out.push_back(*given);
  // Inner parts are skipped but still use up a number: with `start` 2 and parts a, b (inner), c,
  // the entries are a at 3 and c at 5.
  for (std::size_t k = 0; k < parts.size(); ++k)
    if (!parts[k].inner) out.emplace_back(parts[k].id, start + k + 1);
  return out;
}

std::vector<LevelEntry> group_layout_entries(const ClipGroup& group) {
  std::vector<LevelEntry> out;
  if (group.layout) out.push_back({group.id, *group.layout});
  for (const auto& p : group.parts)
    if (p.layout) out.push_back({p.id, *p.layout});
  return out;
}

std::vector<std::size_t> lane_indices_of_clips(std::span<const ClipId> ids,
                                               std::span<const Clip> clips,
                                               std::span<const LaneKey> keys) {
  // Follows the order of `ids` and keeps repeats, so two clips on one lane give its index twice.
  // Ids without a clip or a listed lane are skipped, so the result can be shorter than `ids` and
  // must not be paired with it by position.
  std::vector<std::size_t> out;
  for (const ClipId& id : ids) {
    const auto c =
        std::find_if(clips.begin(), clips.end(), [&](const Clip& x) { return x.id == id; });
    if (c == clips.end()) continue;
    const auto k =
        std::find_if(keys.begin(), keys.end(), [&](const LaneKey& l) { return same_lane(l, *c); });
    if (k != keys.end()) out.push_back(static_cast<std::size_t>(k - keys.begin()));
  }
  return out;
}

std::vector<const FlexMember*> non_text_members(std::span<const FlexMember* const> members) {
  std::vector<const FlexMember*> out;
  for (const FlexMember* m : members)
    if (!m->is_text) out.push_back(m);
  return out;
}

std::vector<FlexMember> members_with_natural_size(std::span<const FlexMember> members) {
  std::vector<FlexMember> out;
  // Entries 2 and 3 are the own width and height. The threshold keeps near-zero sizes from being
  // used as divisors, and a NaN fails the comparison and is dropped too.
  for (const FlexMember& m : members)
    if (m.own[2] > 0.001f && m.own[3] > 0.001f) out.push_back(m);
  return out;
}

void drop_flat_group_motions(std::vector<model::clip::GroupMotion>& list) {
  std::erase_if(list, [](const model::clip::GroupMotion& m) { return !m.is_3d(); });
}

void drop_clips_by_item_at_depth(std::vector<Clip>& clips, std::size_t depth,
                                 std::span<const GroupId> ids) {
  // A clip is removed only on the strength of its first non-inner part from `depth` on: if that
  // part isn't in `ids`, a deeper one that is does not remove it. Clips that are ungrouped, too
  // shallow or left with inner parts alone stay.
  std::erase_if(clips, [&](const Clip& c) {
    if (!c.group || c.group->parts.size() <= depth) return false;
    for (std::size_t i = depth; i < c.group->parts.size(); ++i) {
      if (c.group->parts[i].inner) continue;
      return std::find(ids.begin(), ids.end(), c.group->parts[i].id) != ids.end();
    }
    return false;
  });
}

std::optional<ClippingLayout> find_clipping_layout(std::span<const Clip> clips,
                                                   const GroupId& group) {
  // A clip that has the id but no clipping layout doesn't end the search; later clips are still
  // tried. The returned pointers refer into `clips`.
  for (const Clip& c : clips) {
    if (!c.group) continue;
    if (c.group->id == group && c.group->layout && c.group->layout->clip)
      return ClippingLayout{&c, group, &*c.group->layout};
    for (const auto& p : c.group->parts)
      if (p.id == group && p.layout && p.layout->clip) return ClippingLayout{&c, group, &*p.layout};
  }
  return std::nullopt;
}

LayoutBox member_clips_box(std::span<const Clip> clips, const std::set<ClipId>& ids,
                           std::span<const Clip> changed, const CanvasSettings& canvas,
                           LayoutBox start) {
  // Walks `clips`, not `changed`, so a clip found only in `changed` adds nothing. With no match,
  // `start` comes back as it was.
  for (const Clip& c : clips)
    if (ids.contains(c.id))
      start = unite(start, clip_box_estimate(changed_copy(c, changed), canvas.layout, canvas.width,
                                             canvas.height));
  return start;
}

LayoutBox group_items_box_except(std::span<const GroupItem> items, std::size_t except,
                                 std::span<const Clip> changed, const CanvasSettings& canvas,
                                 LayoutBox start) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    // An `except` at or beyond the item count leaves nothing out.
    if (i == except) continue;
    if (const auto* box = std::get_if<LayoutBox>(&items[i])) {
      // A stored box is taken as is; `changed` has no effect on it.
      start = unite(start, *box);
      continue;
    }
    for (const Clip* c : std::get<std::vector<const Clip*>>(items[i]))
      start = unite(start, clip_box_estimate(changed_copy(*c, changed), canvas.layout, canvas.width,
                                             canvas.height));
  }
  return start;
}

// Adds to what `ids` already holds without clearing it, and ids met twice collapse in the set.
void collect_clip_ids(std::span<const Clip> first, std::span<const std::vector<Clip>> groups,
                      std::span<const Clip> last, std::set<ClipId>& ids) {
  for (const Clip& c : first) ids.insert(c.id);
  for (const std::vector<Clip>& group : groups)
    for (const Clip& c : group) ids.insert(c.id);
  for (const Clip& c : last) ids.insert(c.id);
}

void clip_lane_levels(std::span<const ClipId> ids, const model::timeline::Timeline& timeline,
                      std::span<const LaneKey> order, std::span<const std::size_t> positions,
                      std::size_t last, std::map<ClipId, std::size_t>& levels) {
  for (const ClipId& id : ids) {
    const auto& clips = timeline.clips;
    const auto c =
        std::find_if(clips.begin(), clips.end(), [&](const Clip& x) { return x.id == id; });
    if (c == clips.end() || positions.empty() || order.empty()) continue;
    const auto k = std::find_if(order.begin(), order.end(),
                                [&](const LaneKey& l) { return same_lane(l, *c); });
    if (k == order.end()) continue;
    const auto at =
        std::find(positions.begin(), positions.end(), static_cast<std::size_t>(k - order.begin()));
    // Ranks are inverted: with positions 1, 4, 6 and `last` 2, the lane at 1 gets level 2 and the
    // lane at 6 gets 0. `last` must be at least the highest rank, or the unsigned subtraction
    // wraps.
    if (at != positions.end()) levels[id] = last - static_cast<std::size_t>(at - positions.begin());
  }
}

std::map<ClipId, std::size_t> clip_depth_levels(const model::project::Project& project,
                                                std::span<const ClipId> ids) {
  const std::vector<LaneKey> order = lane_stack_order(project.timeline, project.timeline.stack);
  // Collects only lanes the given clips occupy, so empty lanes between them don't widen the
  // levels. Clips on positions 3, 7 and 7 end up with levels 1, 0 and 0.
  std::vector<std::size_t> positions;
  for (const ClipId& id : ids) {
    const auto& clips = project.timeline.clips;
    const auto c =
        std::find_if(clips.begin(), clips.end(), [&](const Clip& x) { return x.id == id; });
    if (c == clips.end()) continue;
    const auto k = std::find_if(order.begin(), order.end(),
                                [&](const LaneKey& l) { return same_lane(l, *c); });
    if (k != order.end()) positions.push_back(static_cast<std::size_t>(k - order.begin()));
  }
  // Sorting comes first because std::unique removes only adjacent repeats. Left in, a repeat would
  // inflate the ranks: 3, 3, 7 would give levels 2 and 0 instead of 1 and 0.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  std::map<ClipId, std::size_t> out;
  // The empty case is handled apart because size() - 1 would wrap around; the map then stays
  // empty.
  clip_lane_levels(ids, project.timeline, order, positions,
                   positions.empty() ? 0 : positions.size() - 1, out);
  return out;
}

}  // namespace qm_core::logic
