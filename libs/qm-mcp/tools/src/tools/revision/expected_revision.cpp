/*
 * Decides whether an edit planned against an older revision may still be applied. A matching id
 * passes at once; otherwise the remembered state is read back, compared with the current project,
 * and the changed ids are checked against those the edit touches. No overlap passes with a note,
 * an overlap or a forgotten revision refuses.
 */
#include "qm/mcp/tools/revision.hpp"

#include <set>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/results.hpp"

namespace qm_mcp::revision {

using nlohmann::json;

RevisionVerdict check_expected_revision(const Project& current, std::string_view expected,
                                        const std::set<std::string>& touched) {
  const std::string now = qm_core::model::project::revision_id(current);
  if (now == expected) return Pass{};
  auto earlier = find_revision(expected);
  if (!earlier)
    return Refuse{fmt::format(
        "The project changed since revision {}, and that revision isn't remembered any more: "
        "read it again (project_get) and plan from the new revision {}.",
        expected, now)};

  const json diff = diff_projects(earlier->first, current);
  // A set, so an id found in more than one list counts once and the conflicts are named in sorted
  // order.
  std::set<std::string> changed;
  for (const char* list : {"added", "removed", "changed"})
    for (const json& entry : diff.at(list))
      if (auto it = entry.find("id"); it != entry.end() && it->is_string())
        changed.insert(it->get<std::string>());

  std::string conflicts;
  for (const std::string& id : changed)
    if (touched.contains(id)) {
      if (!conflicts.empty()) conflicts += ", ";
      conflicts += id;
    }
  // The touched set holds clip ids and also the plain word "project", which stands for the
  // project's own settings.
  const bool project_conflict = !diff.at("project").empty() && touched.contains("project");
  if (!conflicts.empty() || project_conflict)
    return Refuse{fmt::format(
        "Not applied: since revision {} someone changed clips this edit touches ({}). Their "
        "changes: {}. Read the project again and plan from revision {}.",
        expected, conflicts, dispatch::compact_json(diff.at("changed")), now)};
  return PassWithNote{fmt::format(
      "The project changed since revision {} ({} clips), but not the clips this edit touches, so "
      "it was applied. Now at the revision below.",
      expected, changed.size())};
}

}  // namespace qm_mcp::revision
