/*
 * Edits what groups and layers look like, and takes clips out of groups. A group has its window
 * and drawn masks stored on each member, so those commands find the members first and then write
 * the same entry to all of them. Bloom and material are set directly on the listed clips. Values
 * are checked before the first clip is edited, so a refused command yields no changes. The
 * commands that end a membership also prune the per-group entries, after the group field has
 * changed.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_group.hpp"
#include "qm/core/commands/clip/clip_group_motion.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "commands/clip/listed_clips.hpp"
#include "logic/group_member_edits.hpp"
#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;

// NaN is never within.
bool within(float v, float lo, float hi) { return v >= lo && v <= hi; }

// Keeps only the per-group entries of the groups the clip is still in.
void prune_group_records(Clip& c) { c.retain_group_records(); }

}  // namespace

namespace clip_group_motion {

// Without a mask, entry stays empty and the edit only removes the group's window from its members.
Result run(const Project& project, const ClipGroupSetMask& args) {
  auto group = logic::group_members_and_motion(project.timeline.clips, args.group_id);
  if (!group) return std::unexpected(std::move(group.error()));
  std::optional<model::clip::GroupMask> entry;
  if (args.mask) {
    const GroupWindow& w = *args.mask;
    // Position and rotation have no range test further down, so this is what keeps NaN and
    // infinity out of them.
    for (float v : {w.x, w.y, w.width, w.height, w.radius, w.feather, w.rotation})
      if (!std::isfinite(v))
        return std::unexpected(CoreError::invalid("the window's values must be numbers"));
    // A side of 0 is refused and one of exactly 20 is accepted.
    if (!(w.width > 0 && w.width <= 20) || !(w.height > 0 && w.height <= 20))
      return std::unexpected(CoreError::invalid("the window needs a width and a height"));
    if (!within(w.radius, 0, 2000) || !within(w.feather, 0, 1000))
      return std::unexpected(CoreError::invalid("radius is 0–2000 px and feather 0–1000 px"));
    entry = model::clip::GroupMask{.group = args.group_id,
                                   .shape = w.shape,
                                   .x = w.x,
                                   .y = w.y,
                                   .width = w.width,
                                   .height = w.height,
                                   .radius = w.radius,
                                   .feather = w.feather,
                                   .rotation = w.rotation,
                                   .invert = w.invert,
                                   .follow = w.follow.value_or(true)};
  }
  return modify_listed_clips(project, group->members, [&](Clip& c) {
    // Erasing before adding keeps one window per group on each clip, and leaves the windows of its
    // other groups alone.
    std::erase_if(c.group_masks, [&](const auto& m) { return m.group == args.group_id; });
    if (entry) c.group_masks.push_back(*entry);
  });
}

// The given masks replace the group's whole set; an empty list takes the set off.
Result run(const Project& project, const ClipGroupSetMasks& args) {
  auto group = logic::group_members_and_motion(project.timeline.clips, args.group_id);
  if (!group) return std::unexpected(std::move(group.error()));
  if (args.masks.size() > 32)
    return std::unexpected(CoreError::invalid("at most 32 masks on a group"));
  // The first mask that fails refuses the whole command with its own message.
  for (const model::mask::LayerMask& m : args.masks)
    if (auto problem = m.validate())
      return std::unexpected(CoreError::invalid(std::move(*problem)));
  std::optional<model::clip::GroupDrawnMasks> entry;
  if (!args.masks.empty())
    entry = model::clip::GroupDrawnMasks{.group = args.group_id, .masks = args.masks};
  return modify_listed_clips(project, group->members, [&](Clip& c) {
    model::clip::drop_group_drawn_masks(c.group_drawn_masks, args.group_id);
    if (entry) c.group_drawn_masks.push_back(*entry);
  });
}

Result run(const Project& project, const ClipSetBloom& args) {
  // No bloom given skips the checks, and the edit then stores that empty value, which takes the
  // bloom off. The radius starts at 1, unlike threshold and intensity, which may be 0.
  if (args.bloom) {
    const model::clip::Bloom& b = *args.bloom;
    if (!within(b.threshold, 0, 1))
      return std::unexpected(CoreError::out_of_range("threshold", 0, 1, b.threshold));
    if (!within(b.intensity, 0, 4))
      return std::unexpected(CoreError::out_of_range("intensity", 0, 4, b.intensity));
    if (!within(b.radius, 1, 400))
      return std::unexpected(CoreError::out_of_range("radius", 1, 400, b.radius));
  }
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) { c.bloom = args.bloom; });
}

Result run(const Project& project, const ClipSetMaterial& args) {
  // Works as for bloom: an empty material skips the checks and clears the stored one. Both values
  // run from 0 to 1, ends included.
  if (args.material) {
    const model::clip::Material& m = *args.material;
    if (!within(m.shine, 0, 1))
      return std::unexpected(CoreError::out_of_range("shine", 0, 1, m.shine));
    if (!within(m.gloss, 0, 1))
      return std::unexpected(CoreError::out_of_range("gloss", 0, 1, m.gloss));
  }
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) { c.material = args.material; });
}

}  // namespace clip_group_motion

namespace clip_group {

Result run(const Project& project, const ClipUngroup& args) {
  auto members = logic::group_member_ids(project.timeline.clips, args.group_id);
  if (!members) return std::unexpected(std::move(members.error()));
  return modify_listed_clips(project, *members, [&](Clip& c) {
    if (!c.group) return;
    // Two cases: when the id is the clip's own group, the whole group record goes, nested parts
    // with it. Otherwise the id names a part inside that group, so only the part is dropped and
    // the clip stays in the group.
    if (c.group->id == args.group_id)
      c.group.reset();
    else
      model::clip::drop_group_part(c.group->parts, args.group_id);
    // Must follow the change above, because pruning goes by the groups the clip still belongs to.
    prune_group_records(c);
  });
}

Result run(const Project& project, const ClipGroupLeave& args) {
  const std::vector<Clip>& clips = project.timeline.clips;
  const auto listed = [&](const ClipId& id) {
    return std::find(args.clip_ids.begin(), args.clip_ids.end(), id) != args.clip_ids.end();
  };

  // A leaving clip's catalogue reference goes to a member that stays, so the group still
  // knows which catalogue item it came from.
  std::vector<std::pair<GroupId, ClipId>> stayers;
  // Pairs the group of each leaving clip that has a reference with the first member that is not
  // leaving. When the whole group leaves there is no such member, and the reference is lost with
  // the clips.
  for (const Clip& c : clips) {
    if (!listed(c.id) || !c.group || !c.preset_ref) continue;
    for (const Clip& other : clips)
      if (!listed(other.id) && other.group && other.group->id == c.group->id) {
        stayers.emplace_back(c.group->id, other.id);
        break;
      }
  }
  std::vector<std::pair<ClipId, model::clip::PresetRef>> handovers;
  // Example: A and B share a group, A carries the reference and only A leaves. The pair is (group,
  // B), so B is noted down to receive A's reference.
  for (const Clip& c : clips) {
    if (!listed(c.id) || !c.group) continue;
    for (const auto& [group, stayer] : stayers)
      if (group == c.group->id) {
        if (c.preset_ref) handovers.emplace_back(stayer, *c.preset_ref);
        break;
      }
  }

  // Flex, sizing and the catalogue reference go together with the group, so a clip that left keeps
  // no trace of its place in it.
  auto list = modify_listed_clips(project, args.clip_ids, [](Clip& c) {
    c.group.reset();
    c.flex.reset();
    c.sizing.reset();
    c.preset_ref.reset();
    prune_group_records(c);
  });
  if (!list) return list;
  // A stayer is by choice not a listed clip, so the list holds no earlier change of it from the
  // step above. A reference it already had is replaced.
  for (auto& [id, ref] : handovers) {
    const Clip* stayer = project.timeline.find_clip(id);
    if (!stayer) continue;
    Clip after = *stayer;
    after.preset_ref = std::move(ref);
    edit::push_clip_changed(*list, *stayer, std::move(after));
  }
  return list;
}

}  // namespace clip_group

}  // namespace qm_core::commands::clip
