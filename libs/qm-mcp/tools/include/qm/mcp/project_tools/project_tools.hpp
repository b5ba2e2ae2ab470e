// The tools that choose, make, read, save and step through the session's project: project_list,
// project_new, project_open, project_show, open_projects_list, open_project_switch,
// open_project_close, project_save, agent_done; notes_get, guide, project_get,
// project_validate, skeleton_get; project_cut, history_undo, history_redo, version_go_back.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::project_tools {

// Their catalogue entries, in the main catalogue's relative order.
nlohmann::json definitions();

// Runs one of them and answers its tool result; none for any other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

}  // namespace qm_mcp::project_tools
