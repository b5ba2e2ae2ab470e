/*
 * Deletes the listed clips, then the lab effect clips that target one of them. Both passes share
 * the list of removed ids, which keeps a clip from being removed twice.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "logic/listed_clips.hpp"
#include "qm/core/logic/clip_selection.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

namespace {

using model::clip::Clip;

// Null for a clip without content or with content of another type.
const model::clip::LabEffectContent* lab_effect(const Clip& c) {
  return c.content ? std::get_if<model::clip::LabEffectContent>(&*c.content) : nullptr;
}

}  // namespace

namespace clip_delete {

Result run(const Project& project, const ClipDelete& args) {
  if (args.clip_ids.empty()) return std::unexpected(logic::empty_clip_ids_error());
  edit::ChangeList out;
  std::vector<ClipId> removed;
  for (const ClipId& id : args.clip_ids) {
    auto found = project.timeline.clip_for_edit(id);
    // One id that cannot be edited ends the whole call, and the removals gathered so far are
    // dropped.
    if (!found) return std::unexpected(std::move(found.error()));
    // A clip listed twice goes once: a second removal would find nothing to remove.
    if (logic::id_listed(removed, id)) continue;
    removed.push_back(id);
    edit::push_clip_removed(out, **found);
  }
  for (const Clip& c : project.timeline.clips) {
    const auto* lab = lab_effect(c);
    const ClipId* target = lab ? lab->target.clip_id() : nullptr;
    // The last test skips a lab effect that the caller listed itself.
    if (!target || !logic::id_listed(removed, *target) || logic::id_listed(removed, c.id)) continue;
    removed.push_back(c.id);
    edit::push_clip_removed(out, c);
  }
  return out;
}

}  // namespace clip_delete

}  // namespace qm_core::commands::clip
