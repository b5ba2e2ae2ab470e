/*
 * Walks the clips once and gathers the id and name of their groups and group parts, checking what
 * is already gathered before adding, so a repeated id keeps its first name.
 */
#include "tools/shared/timeline_facts.hpp"

#include "qm/core/model/clip/clip.hpp"

namespace qm_mcp::dispatch {

std::vector<GroupName> timeline_groups(const std::vector<qm_core::model::clip::Clip>& clips) {
  std::vector<GroupName> out;
  const auto add = [&](const qm_core::GroupId& id, const std::string& name) {
    for (const GroupName& g : out)
      if (g.id == id) return;
    out.push_back(GroupName{id, name});
  };
  for (const auto& clip : clips) {
    if (!clip.group) continue;
    add(clip.group->id, clip.group->name);
    for (const auto& part : clip.group->parts) add(part.id, part.name);
  }
  return out;
}

}  // namespace qm_mcp::dispatch
