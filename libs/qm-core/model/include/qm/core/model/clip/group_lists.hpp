// Questions over the group path of clips: which clips are inside a group or one of its
// sub-groups, a clip's path, the item a clip belongs to at some depth, the group-level entries
// that belong to a group, and copies of a group's clips. A clip is in group G when its group's
// id or one of its parts' ids is G, and directly in G when its group's id is. Each walks its
// input once, in order, and returns a new list; none fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/model/clip/clip.hpp"

namespace qm_core::model::clip {

bool in_group_or_part(const Clip& clip, const GroupId& group);
bool directly_in_group(const Clip& clip, const GroupId& group);

std::vector<ClipId> clip_ids_in_group_or_part(std::span<const Clip> clips, const GroupId& group);
std::vector<const Clip*> clips_of_group(std::span<const Clip> clips, const GroupId& group);
std::vector<const Clip*> flex_clips_in_group(std::span<const Clip> clips, const GroupId& group);
std::vector<const Clip*> flex_clips_with_tree(std::span<const Clip* const> clips);
std::vector<Clip> clips_in_group_or_part_cloned(std::span<const Clip> clips, const GroupId& group);
std::vector<Clip> clips_in_any_group_or_part_cloned(std::span<const Clip> clips,
                                                    std::span<const GroupId> groups);
std::vector<Clip> clips_of_group_cloned(std::span<const Clip> clips, const GroupId& group);
std::vector<Clip> flex_clips_in_group_or_part_cloned(std::span<const Clip> clips,
                                                     const GroupId& group);
// Copies of the clips on `track` grouped in a group other than `group`.
std::vector<Clip> grouped_clips_on_track_outside(std::span<const Clip> clips, TrackKind track,
                                                 const GroupId& group);

// The group's id, then each part's, outermost first; empty for a clip without a group.
std::vector<GroupId> group_path_ids(const Clip& clip);
// For each level of the clip's path, the first entry keyed by that level's id (`key(entry)`).
template <class Entry, class Key>
std::vector<const Entry*> group_entries_along_path(const Clip& clip, std::span<const Entry> entries,
                                                   Key key) {
  std::vector<const Entry*> out;
  for (const GroupId& level : group_path_ids(clip))
    for (const Entry& e : entries)
      if (key(e) == level) {
        out.push_back(&e);
        break;
      }
  return out;
}

// For each grouped clip, the first part at position `depth` or later that is an item (not an
// inner row); clips without one give nothing.
std::vector<GroupId> items_at_depth(std::span<const Clip* const> clips, std::size_t depth);
// As above over the clips that come from a preset and have a group.
std::vector<GroupId> preset_items_at_depth(std::span<const Clip> clips, std::size_t depth);
// The parts before the one with id `to` (all of them when none has it), then `extra`.
std::vector<GroupPart> parts_path_to(std::span<const GroupPart> parts, const GroupId& to,
                                     const std::optional<GroupPart>& extra);

std::vector<GroupMotion> group_motions_of_group(std::span<const GroupMotion> motions,
                                                const ClipGroup& group);
std::vector<GroupMask> group_masks_of_group(std::span<const GroupMask> masks,
                                            const ClipGroup& group, const GroupId& leave_out);
std::vector<GroupDrawnMasks> group_drawn_masks_of_group(std::span<const GroupDrawnMasks> masks,
                                                        const ClipGroup& group,
                                                        const GroupId& leave_out);

// ---- the group records one member carries, changed in place (the rest keep their order) ----

// The entries of group (or part) `group`.
void drop_group_motion(std::vector<GroupMotion>& motions, const GroupId& group);
void drop_group_multicam(std::vector<GroupMulticam>& multicams, const GroupId& group);
void drop_group_drawn_masks(std::vector<GroupDrawnMasks>& masks, const GroupId& group);
// The parts with id `part`.
void drop_group_part(std::vector<GroupPart>& parts, const GroupId& part);
// The In & Out entries of one group motion of kind `kind` whose name is `name`, byte for byte.
// The kind counts too: an entrance and an exit may share a name ("Fade"), and taking one off
// must leave the other.
void drop_group_in_outs_named(std::vector<GroupInOut>& in_out, std::string_view kind,
                              std::string_view name);
// Keeps the entries of the clip's group and of its parts, whatever their position; with no
// group, none.
void keep_own_group_motions(std::vector<GroupMotion>& motions, const ClipGroup* group);
void keep_own_group_multicams(std::vector<GroupMulticam>& multicams, const ClipGroup* group);
void keep_own_group_drawn_masks(std::vector<GroupDrawnMasks>& masks, const ClipGroup* group);

// The cuts farther than `tolerance` from `at`; one exactly `tolerance` away stays.
std::vector<MulticamCut> cuts_away_from(std::span<const MulticamCut> cuts, Time at,
                                        std::int64_t tolerance);

// The group record seen from the group or sub-group whose id is written `group` (compared as
// text, exactly): the record itself for its own id; for a part, the part's id and name with the
// parts below it, no copy-of, no layout, contents not scaled; nothing when neither matches.
std::optional<ClipGroup> group_rerooted_at(const ClipGroup& record, std::string_view group);
// Copies of the clips in the group or sub-group whose id is written `group`, each copy's group
// starting at that level (`group_rerooted_at`).
std::vector<Clip> clips_of_subgroup_rerooted(std::span<const Clip> clips, std::string_view group);

// The values stored for the clips in the group, in timeline order.
template <class Value>
std::vector<Value> map_values_for_group_clips(std::span<const Clip> clips, const GroupId& group,
                                              const std::map<ClipId, Value>& values) {
  std::vector<Value> out;
  for (const Clip& c : clips)
    if (in_group_or_part(c, group))
      if (const auto it = values.find(c.id); it != values.end()) out.push_back(it->second);
  return out;
}

// Whether the group, or one of its parts in order, names an entry (the first with its id) whose
// motion works in depth; false without a group.
bool uses_depth_any(const ClipGroup* group,
                    std::span<const std::pair<GroupMotion, GroupId>> motions);

// The id of the first part whose id reads as `text`.
std::optional<GroupId> id_by_text(std::span<const GroupPart> parts, std::string_view text);

// Copies of the clips; with `reroot` a grouped clip's group takes the layout of part `depth`
// (the part at depth - 1, none when there is no such part or it has none; none at depth 0) and
// loses its first `depth` parts.
std::vector<Clip> clips_rerooted_at_depth(std::span<const Clip> clips, bool reroot,
                                          std::size_t depth);

// Copies of the clips, the text of a text clip laid out in a slot given by the first pair for
// that slot.
std::vector<Clip> slot_texts_applied(std::span<const Clip> clips,
                                     std::span<const std::pair<std::uint32_t, std::string>> texts);

// Old-to-new id pairs, searched in order.
template <class Id>
using IdPairs = std::vector<std::pair<Id, Id>>;

// Each part copied with its id renewed: the new id of the first pair for it, else a fresh id
// recorded as a new pair so later parts and calls with that id get the same one.
std::vector<GroupPart> remapped_group_parts(std::span<const GroupPart> parts,
                                            IdPairs<GroupId>& pairs);

// The layers of a group put in again: each clip copied with its new id (a fresh one when the
// map lacks it), its parent mapped (cleared when the map lacks it), its start moved by
// `new_start` - `old_start`, its media and the media ids in its preset values mapped, its group
// the new record with its own parts renewed (the pairs grow), and its group entries naming the
// new group or renewed parts.
std::vector<Clip> group_copy_clips(std::span<const Clip> clips, const IdPairs<ClipId>& clip_ids,
                                   const IdPairs<MediaId>& media_ids, IdPairs<GroupId>& group_ids,
                                   const ClipGroup& new_group, Time new_start, Time old_start);

}  // namespace qm_core::model::clip
