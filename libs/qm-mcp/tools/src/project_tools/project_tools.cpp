/*
 * Routes a tool call by name to the arm that answers it. Names are compared exactly, and an arm
 * receives the arguments only if it uses them.
 */
#include "qm/mcp/project_tools/project_tools.hpp"

#include "project_tools/arms.hpp"

namespace qm_mcp::project_tools {

using nlohmann::json;

std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "project_list") return project_list(host);
  if (name == "project_new") return project_new(host, args);
  if (name == "project_open") return project_open(host, args);
  if (name == "project_show") return project_show(host);
  if (name == "open_projects_list") return open_projects_list(host);
  // Two names share this arm, so the name is passed along to tell them apart; the history pair
  // below works the same way.
  if (name == "open_project_switch" || name == "open_project_close")
    return open_project_switch_or_close(host, name, args);
  if (name == "project_save") return project_save(host, args);
  if (name == "agent_done") return agent_done();
  if (name == "notes_get") return notes_get(host);
  if (name == "guide") return guide(args);
  if (name == "project_get") return project_get(host, args);
  if (name == "project_validate") return project_validate(host, args);
  if (name == "skeleton_get") return skeleton_get(host, args);
  if (name == "history_undo" || name == "history_redo") return history_step(host, name);
  if (name == "project_cut") return project_cut(host, args);
  if (name == "version_go_back") return version_go_back(host, args);
  // No value means the name isn't one of these tools, which a caller can tell apart from an arm
  // that ran and answered with an error.
  return std::nullopt;
}

}  // namespace qm_mcp::project_tools
