/*
 * Answers questions about which clips, motions, masks and cuts belong to a group, and makes the
 * changed copies needed to reroot or duplicate one. Most functions are filters that keep the input
 * order and return a new vector; the drop and keep functions at the end edit their vector in
 * place. Membership is tested either against the outermost group id alone or against that id and
 * the parts path. Duplicating a group relies on lists of old and new ids, and the group list is
 * extended as new parts turn up.
 */
#include "qm/core/model/clip/group_lists.hpp"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "qm/core/rec/json_value.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::model::clip {

namespace {

// The result points into the caller's clips, so it is valid only while they stay where they are.
template <class Keep>
std::vector<const Clip*> refs_where(std::span<const Clip> clips, Keep keep) {
  std::vector<const Clip*> out;
  for (const Clip& c : clips)
    if (keep(c)) out.push_back(&c);
  return out;
}

template <class Keep>
std::vector<Clip> copies_where(std::span<const Clip> clips, Keep keep) {
  std::vector<Clip> out;
  for (const Clip& c : clips)
    if (keep(c)) out.push_back(c);
  return out;
}

bool in_group_levels(const GroupId& id, const ClipGroup& group) {
  if (id == group.id) return true;
  return std::any_of(group.parts.begin(), group.parts.end(),
                     [&](const GroupPart& p) { return p.id == id; });
}

// Finds the first part at the depth or below it that isn't an inner level. With parts [Card, Row,
// Title] where Row is inner, depth 0 gives Card and depth 1 passes over Row to give Title. Depth 3
// is past the end and gives nothing.
std::optional<GroupId> item_at(const Clip& clip, std::size_t depth) {
  if (!clip.group) return std::nullopt;
  const std::vector<GroupPart>& parts = clip.group->parts;
  for (std::size_t i = depth; i < parts.size(); ++i)
    if (!parts[i].inner) return parts[i].id;
  return std::nullopt;
}

}  // namespace

bool in_group_or_part(const Clip& clip, const GroupId& group) {
  return clip.group && in_group_levels(group, *clip.group);
}

// Looks at the outermost id only. A clip deep in a sub-group still matches its outer group, while
// asking with the sub-group's own id gives false.
bool directly_in_group(const Clip& clip, const GroupId& group) {
  return clip.group && clip.group->id == group;
}

std::vector<ClipId> clip_ids_in_group_or_part(std::span<const Clip> clips, const GroupId& group) {
  std::vector<ClipId> out;
  for (const Clip& c : clips)
    if (in_group_or_part(c, group)) out.push_back(c.id);
  return out;
}

std::vector<const Clip*> clips_of_group(std::span<const Clip> clips, const GroupId& group) {
  return refs_where(clips, [&](const Clip& c) { return directly_in_group(c, group); });
}

std::vector<const Clip*> flex_clips_in_group(std::span<const Clip> clips, const GroupId& group) {
  return refs_where(
      clips, [&](const Clip& c) { return directly_in_group(c, group) && c.flex.has_value(); });
}

// The pointers are dereferenced unchecked, so none may be null.
std::vector<const Clip*> flex_clips_with_tree(std::span<const Clip* const> clips) {
  std::vector<const Clip*> out;
  for (const Clip* c : clips)
    if (c->flex && c->flex->tree) out.push_back(c);
  return out;
}

std::vector<Clip> clips_in_group_or_part_cloned(std::span<const Clip> clips, const GroupId& group) {
  return copies_where(clips, [&](const Clip& c) { return in_group_or_part(c, group); });
}

// A clip that matches several of the groups is copied once, because the test runs per clip and not
// per group.
std::vector<Clip> clips_in_any_group_or_part_cloned(std::span<const Clip> clips,
                                                    std::span<const GroupId> groups) {
  return copies_where(clips, [&](const Clip& c) {
    return std::any_of(groups.begin(), groups.end(),
                       [&](const GroupId& g) { return in_group_or_part(c, g); });
  });
}

std::vector<Clip> clips_of_group_cloned(std::span<const Clip> clips, const GroupId& group) {
  return copies_where(clips, [&](const Clip& c) { return directly_in_group(c, group); });
}

std::vector<Clip> flex_clips_in_group_or_part_cloned(std::span<const Clip> clips,
                                                     const GroupId& group) {
  return copies_where(
      clips, [&](const Clip& c) { return in_group_or_part(c, group) && c.flex.has_value(); });
}

// Clips without a group are left out as well. Only the outermost id is compared, so the group
// should be given by that id and not by a part's.
std::vector<Clip> grouped_clips_on_track_outside(std::span<const Clip> clips, TrackKind track,
                                                 const GroupId& group) {
  return copies_where(
      clips, [&](const Clip& c) { return c.track == track && c.group && c.group->id != group; });
}

std::vector<GroupId> group_path_ids(const Clip& clip) {
  std::vector<GroupId> out;
  if (!clip.group) return out;
  out.push_back(clip.group->id);
  for (const GroupPart& p : clip.group->parts) out.push_back(p.id);
  return out;
}

// Gives one entry per clip that has an item, repeats included: three clips in the same card give
// its id three times.
std::vector<GroupId> items_at_depth(std::span<const Clip* const> clips, std::size_t depth) {
  std::vector<GroupId> out;
  for (const Clip* c : clips)
    if (const std::optional<GroupId> item = item_at(*c, depth)) out.push_back(*item);
  return out;
}

std::vector<GroupId> preset_items_at_depth(std::span<const Clip> clips, std::size_t depth) {
  std::vector<GroupId> out;
  for (const Clip& c : clips)
    if (c.preset_ref && c.group)
      if (const std::optional<GroupId> item = item_at(c, depth)) out.push_back(*item);
  return out;
}

// Copies the path down to the given part but without it, then adds the extra part if there is one.
// For [A, B, C] with B as the target and X as the extra, the result is [A, X]. If the target isn't
// in the path, the whole path is kept.
std::vector<GroupPart> parts_path_to(std::span<const GroupPart> parts, const GroupId& to,
                                     const std::optional<GroupPart>& extra) {
  std::vector<GroupPart> out;
  for (const GroupPart& p : parts) {
    if (p.id == to) break;
    out.push_back(p);
  }
  if (extra) out.push_back(*extra);
  return out;
}

std::vector<GroupMotion> group_motions_of_group(std::span<const GroupMotion> motions,
                                                const ClipGroup& group) {
  std::vector<GroupMotion> out;
  for (const GroupMotion& m : motions)
    if (in_group_levels(m.group, group)) out.push_back(m);
  return out;
}

// Keeps the masks at any level of the group's path, except those of the group to leave out.
std::vector<GroupMask> group_masks_of_group(std::span<const GroupMask> masks,
                                            const ClipGroup& group, const GroupId& leave_out) {
  std::vector<GroupMask> out;
  for (const GroupMask& m : masks)
    if (m.group != leave_out && in_group_levels(m.group, group)) out.push_back(m);
  return out;
}

std::vector<GroupDrawnMasks> group_drawn_masks_of_group(std::span<const GroupDrawnMasks> masks,
                                                        const ClipGroup& group,
                                                        const GroupId& leave_out) {
  std::vector<GroupDrawnMasks> out;
  for (const GroupDrawnMasks& m : masks)
    if (m.group != leave_out && in_group_levels(m.group, group)) out.push_back(m);
  return out;
}

std::vector<MulticamCut> cuts_away_from(std::span<const MulticamCut> cuts, Time at,
                                        std::int64_t tolerance) {
  std::vector<MulticamCut> out;
  for (const MulticamCut& c : cuts) {
    const std::int64_t d = time::saturating_sub(c.time.us, at.us);
    // Negating INT64_MIN would overflow, so that one value becomes INT64_MAX.
    const std::int64_t distance = d < 0 ? (d == INT64_MIN ? INT64_MAX : -d) : d;
    // A cut exactly at the tolerance is dropped. For a cut at 1000 and a time of 1500 the distance
    // is 500, so it stays with a tolerance of 499 and goes with 500.
    if (distance > tolerance) out.push_back(c);
  }
  return out;
}

// When the group is already the outermost one, the record comes back whole. Otherwise the matching
// part becomes the group and only the parts after it remain: [A, B, C] seen from B is group B with
// [C].
std::optional<ClipGroup> group_rerooted_at(const ClipGroup& record, std::string_view group) {
  if (record.id.to_string() == group) return record;
  const std::vector<GroupPart>& parts = record.parts;
  const auto at = std::find_if(parts.begin(), parts.end(),
                               [&](const GroupPart& p) { return p.id.to_string() == group; });
  if (at == parts.end()) return std::nullopt;
  ClipGroup rerooted;
  rerooted.id = at->id;
  rerooted.name = at->name;
  rerooted.parts.assign(at + 1, parts.end());
  return rerooted;
}

std::vector<Clip> clips_of_subgroup_rerooted(std::span<const Clip> clips, std::string_view group) {
  std::vector<Clip> out;
  for (const Clip& c : clips) {
    if (!c.group) continue;
    auto rerooted = group_rerooted_at(*c.group, group);
    if (!rerooted) continue;
    // The source clip has a group, so its copy has one too and can be assigned through. The
    // reference is used only before the next emplace_back, which could move the elements.
    Clip& copy = out.emplace_back(c);
    *copy.group = std::move(*rerooted);
  }
  return out;
}

// The first pair for an owner decides for that id; later pairs with the same owner aren't looked
// at. A null group gives false.
bool uses_depth_any(const ClipGroup* group,
                    std::span<const std::pair<GroupMotion, GroupId>> motions) {
  if (!group) return false;
  const auto deep = [&](const GroupId& id) {
    for (const auto& [motion, owner] : motions)
      if (owner == id) return motion.is_3d();
    return false;
  };
  if (deep(group->id)) return true;
  return std::any_of(group->parts.begin(), group->parts.end(),
                     [&](const GroupPart& p) { return deep(p.id); });
}

std::optional<GroupId> id_by_text(std::span<const GroupPart> parts, std::string_view text) {
  for (const GroupPart& p : parts)
    if (p.id.to_string() == text) return p.id;
  return std::nullopt;
}

std::vector<Clip> clips_rerooted_at_depth(std::span<const Clip> clips, bool reroot,
                                          std::size_t depth) {
  std::vector<Clip> out(clips.begin(), clips.end());
  if (!reroot) return out;
  for (Clip& c : out) {
    if (!c.group) continue;
    std::vector<GroupPart>& parts = c.group->parts;
    // Has to come before the erase below, which removes the part whose layout is read here. At
    // depth 2 the layout comes from the second part, parts[1].
    c.group->layout = depth >= 1 && depth <= parts.size() ? parts[depth - 1].layout : std::nullopt;
    // The depth is capped at the path's length, so a shallow clip ends with an empty path and the
    // iterator never runs past the end.
    parts.erase(parts.begin(),
                parts.begin() + static_cast<std::ptrdiff_t>(std::min(depth, parts.size())));
  }
  return out;
}

std::vector<Clip> slot_texts_applied(std::span<const Clip> clips,
                                     std::span<const std::pair<std::uint32_t, std::string>> texts) {
  std::vector<Clip> out(clips.begin(), clips.end());
  for (Clip& c : out) {
    if (!c.flex || !c.content) continue;
    auto* text = std::get_if<TextContent>(&*c.content);
    if (!text) continue;
    // The first text for a slot wins, and the break skips any later ones. Clips without a flex
    // slot or without text content come back as they were.
    for (const auto& [slot, value] : texts)
      if (slot == c.flex->slot) {
        text->text = value;
        break;
      }
  }
  return out;
}

namespace {

// The returned pointer goes into pairs, so the id has to be copied out before anything is added to
// that list.
template <class Id>
const Id* mapped(const IdPairs<Id>& pairs, const Id& from) {
  for (const auto& [old_id, new_id] : pairs)
    if (old_id == from) return &new_id;
  return nullptr;
}

// A JSON string that is an old media id's text becomes the new one's, in arrays at any depth.
void remap_media_text(nlohmann::json& v, const std::string& from, const std::string& to) {
  // Only a string equal to the whole id is replaced, not one that contains it. Objects aren't
  // entered.
  if (v.is_string()) {
    if (v.get_ref<const std::string&>() == from) v = to;
  } else if (v.is_array()) {
    for (nlohmann::json& item : v) remap_media_text(item, from, to);
  }
}

}  // namespace

// Reads and extends pairs. For two clips in part A, the first call finds no match, makes a random
// id and records it; the second finds that entry, so both copies land in the same new part. The
// same list must therefore be passed for every clip of one copy.
std::vector<GroupPart> remapped_group_parts(std::span<const GroupPart> parts,
                                            IdPairs<GroupId>& pairs) {
  std::vector<GroupPart> out;
  out.reserve(parts.size());
  for (const GroupPart& p : parts) {
    GroupPart copy = p;
    if (const GroupId* now = mapped(pairs, p.id)) {
      copy.id = *now;
    } else {
      copy.id = GroupId::random();
      pairs.emplace_back(p.id, copy.id);
    }
    out.push_back(std::move(copy));
  }
  return out;
}

std::vector<Clip> group_copy_clips(std::span<const Clip> clips, const IdPairs<ClipId>& clip_ids,
                                   const IdPairs<MediaId>& media_ids, IdPairs<GroupId>& group_ids,
                                   const ClipGroup& new_group, Time new_start, Time old_start) {
  std::vector<Clip> out;
  out.reserve(clips.size());
  // One shift for all clips keeps their spacing. Moving a group from 2000000 to 5000000 gives
  // 3000000, so a clip at 2500000 goes to 5500000. Saturating arithmetic stops at the limits
  // instead of overflowing.
  const std::int64_t shift = time::saturating_sub(new_start.us, old_start.us);
  for (const Clip& saved : clips) {
    Clip layer = saved;
    const ClipId* id = mapped(clip_ids, saved.id);
    layer.id = id ? *id : ClipId::random();
    // Cleared first, so a copy is never left attached to a clip of the old group. The link comes
    // back only if the parent has an entry in clip_ids.
    layer.parent.reset();
    if (saved.parent)
      if (const ClipId* p = mapped(clip_ids, *saved.parent)) layer.parent = *p;
    layer.start = Time{time::saturating_add(saved.start.us, shift)};
    if (saved.media_id)
      if (const MediaId* m = mapped(media_ids, *saved.media_id)) layer.media_id = *m;
    if (layer.preset_ref)
      for (auto& [key, value] : layer.preset_ref->values) {
        // Edits a copy of the value and stores it back only if some media id in it was replaced.
        nlohmann::json tree = value.get();
        for (const auto& [from, to] : media_ids)
          remap_media_text(tree, from.to_string(), to.to_string());
        if (!(tree == value.get())) value = rec::JsonValue(std::move(tree));
      }
    layer.group = new_group;
    // Runs before the renaming below, because it fills group_ids with the new part ids that the
    // renaming looks up.
    layer.group->parts = saved.group ? remapped_group_parts(saved.group->parts, group_ids)
                                     : std::vector<GroupPart>{};
    // The old outermost id isn't expected in group_ids, so it is matched on its own and becomes
    // the new group's id. An id found in neither place stays as it is.
    const auto renamed = [&](GroupId& g) {
      if (saved.group && g == saved.group->id)
        g = new_group.id;
      else if (const GroupId* now = mapped(group_ids, g))
        g = *now;
    };
    for (auto& r : layer.group_motions) renamed(r.group);
    for (auto& r : layer.group_masks) renamed(r.group);
    for (auto& r : layer.group_drawn_masks) renamed(r.group);
    for (auto& r : layer.group_multicams) renamed(r.group);
    out.push_back(std::move(layer));
  }
  return out;
}

namespace {

template <class Entry>
void drop_entries_of(std::vector<Entry>& entries, const GroupId& group) {
  std::erase_if(entries, [&](const Entry& e) { return e.group == group; });
}

// A null group means the clip is in no group, so no entry can be its own and the list ends up
// empty.
template <class Entry>
void keep_entries_of(std::vector<Entry>& entries, const ClipGroup* group) {
  std::erase_if(entries, [&](const Entry& e) { return !group || !group->contains(e.group); });
}

}  // namespace

void drop_group_motion(std::vector<GroupMotion>& motions, const GroupId& group) {
  drop_entries_of(motions, group);
}
void drop_group_multicam(std::vector<GroupMulticam>& multicams, const GroupId& group) {
  drop_entries_of(multicams, group);
}
void drop_group_drawn_masks(std::vector<GroupDrawnMasks>& masks, const GroupId& group) {
  drop_entries_of(masks, group);
}
// The parts below the removed one move up a level and keep their order.
void drop_group_part(std::vector<GroupPart>& parts, const GroupId& part) {
  std::erase_if(parts, [&](const GroupPart& p) { return p.id == part; });
}
// Both kind and name have to match, so the same name under another kind stays.
void drop_group_in_outs_named(std::vector<GroupInOut>& in_out, std::string_view kind,
                              std::string_view name) {
  std::erase_if(in_out, [&](const GroupInOut& e) { return e.kind == kind && e.name == name; });
}
void keep_own_group_motions(std::vector<GroupMotion>& motions, const ClipGroup* group) {
  keep_entries_of(motions, group);
}
void keep_own_group_multicams(std::vector<GroupMulticam>& multicams, const ClipGroup* group) {
  keep_entries_of(multicams, group);
}
void keep_own_group_drawn_masks(std::vector<GroupDrawnMasks>& masks, const ClipGroup* group) {
  keep_entries_of(masks, group);
}

}  // namespace qm_core::model::clip
