/*
 * Collects the groups that clips name and compares two such lists by id, so an edit's result can
 * show which groups are new. Lists from timeline_groups are the input of new_group_rows; id_texts
 * stands apart and turns clip ids into text.
 */
#include "tools/shared/timeline_facts.hpp"

#include <algorithm>

#include "qm/core/model/clip/clip.hpp"

namespace qm_mcp::dispatch {

std::vector<GroupName> timeline_groups(const std::vector<qm_core::model::clip::Clip>& clips) {
  std::vector<GroupName> out;
  const auto add = [&](const qm_core::GroupId& id, const std::string& name) {
    // The linear search keeps the first name seen for an id and the order of finding, so a later
    // clip that names the same id differently changes nothing.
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

std::vector<std::string> id_texts(std::span<const std::pair<qm_core::ClipId, float>> pairs) {
  std::vector<std::string> texts;
  texts.reserve(pairs.size());
  for (const auto& [id, number] : pairs) texts.push_back(id.to_string());
  return texts;
}

nlohmann::json new_group_rows(std::span<const GroupName> after, std::span<const GroupName> before) {
  nlohmann::json rows = nlohmann::json::array();
  for (const GroupName& g : after) {
    const bool was_there =
        std::any_of(before.begin(), before.end(), [&](const GroupName& b) { return b.id == g.id; });
    if (was_there) continue;
    rows.push_back(nlohmann::json{{"id", g.id.to_string()}, {"name", g.name}});
  }
  return rows;
}

}  // namespace qm_mcp::dispatch
