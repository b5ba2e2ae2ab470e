// Catalogue items on a canvas of a new shape: each is rebuilt for it (its hand edits kept), and
// an item whose preset is gone is at least laid out again by its group's flex layout.
#include "commands/preset/items.hpp"

#include "qm/core/edit/patch.hpp"
#include "qm/core/logic/clip_selection.hpp"
#include "qm/core/model/clip/group_lists.hpp"

namespace qm_core::commands::preset {

std::expected<std::optional<std::set<ClipId>>, CoreError> reflow_catalogue_items(
    Project& project, const model::project::Aspect& old_aspect,
    const std::optional<std::set<ClipId>>& filter) {
  std::set<ClipId> handled;
  std::optional<std::vector<ClipId>> only;
  if (filter) only.emplace(filter->begin(), filter->end());
  const std::vector<ClipId> items = logic::preset_made_clip_ids(
      project.timeline.clips, only ? std::optional<std::span<const ClipId>>(*only) : std::nullopt);

  for (const ClipId& id : items) {
    if (handled.contains(id)) continue;
    const Clip* layer = project.timeline.find_clip(id);
    if (!layer) continue;  // replaced by an earlier rebuild
    const std::optional<GroupId> group =
        layer->group ? std::optional(layer->group->id) : std::nullopt;
    apply::PresetVariablesSet args;
    args.clip_id = id;
    auto rebuilt = rebuild_catalogue_item(project, args, old_aspect, catalog::presets::builtin());
    if (rebuilt) {
      std::set<ClipId> before;
      for (const Clip& c : project.timeline.clips) before.insert(c.id);
      if (auto ok = edit::patch::apply(*rebuilt, project); !ok)
        return std::unexpected(std::move(ok.error()));
      handled.insert(id);
      for (const Clip& c : project.timeline.clips)
        if (!before.contains(c.id) || (group && c.group && c.group->id == *group))
          handled.insert(c.id);
      continue;
    }
    if (!group) continue;
    std::vector<Clip> members = model::clip::clips_of_group_cloned(project.timeline.clips, *group);
    const auto [w, h] = project.canvas_size();
    relayout_by_tree(members, w, h);
    for (const Clip& m : members) {
      handled.insert(m.id);
      for (Clip& c : project.timeline.clips)
        if (c.id == m.id) c = m;
    }
  }
  if (handled.empty()) return filter;
  std::set<ClipId> rest;
  for (const Clip& c : project.timeline.clips)
    if (!handled.contains(c.id) && (!filter || filter->contains(c.id))) rest.insert(c.id);
  return rest;
}

}  // namespace qm_core::commands::preset
