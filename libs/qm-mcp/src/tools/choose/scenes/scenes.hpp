// Building a run of scenes on the timeline from an agent's scene list.
#pragma once

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::choose::scenes {

// The scenes_build tool: its definition for agents and its run.
nlohmann::json scenes_build_definition();
Answer scenes_build(ToolHost& host, const nlohmann::json& args);

}  // namespace qm_mcp::choose::scenes
