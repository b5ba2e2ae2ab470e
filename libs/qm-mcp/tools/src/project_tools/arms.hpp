// The arms of the project tools, each answering its tool result or an error text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::project_tools {

// The member when it is a JSON string (the empty one too); none for any other kind.
std::optional<std::string> string_arg(const nlohmann::json& args, std::string_view name);

// A path as given when it exists, else with a leading "~" expanded and normalised.
std::string located_path(const std::string& given);

Answer project_list(ToolHost& host);
Answer project_new(ToolHost& host, const nlohmann::json& args);
Answer project_open(ToolHost& host, const nlohmann::json& args);
Answer project_show(ToolHost& host);
Answer open_projects_list(ToolHost& host);
Answer open_project_switch_or_close(ToolHost& host, std::string_view name,
                                    const nlohmann::json& args);
Answer project_save(ToolHost& host, const nlohmann::json& args);
Answer agent_done();

Answer notes_get(ToolHost& host);
Answer guide(const nlohmann::json& args);
Answer project_get(ToolHost& host, const nlohmann::json& args);
Answer project_validate(ToolHost& host, const nlohmann::json& args);
Answer skeleton_get(ToolHost& host, const nlohmann::json& args);

Answer history_step(ToolHost& host, std::string_view name);
Answer project_cut(ToolHost& host, const nlohmann::json& args);
Answer version_go_back(ToolHost& host, const nlohmann::json& args);

}  // namespace qm_mcp::project_tools
