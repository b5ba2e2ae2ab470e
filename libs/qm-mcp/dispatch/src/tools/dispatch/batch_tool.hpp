// The batch tool: several edit commands as one undo step, optionally a dry run and a scope.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::dispatch {

// Refused whole when a preset call of it is past the cut-out budget.
Answer batch_tool(ToolHost& host, const nlohmann::json& args);
nlohmann::json batch_entry();

}  // namespace qm_mcp::dispatch
