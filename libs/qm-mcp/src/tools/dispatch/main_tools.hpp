// The hand-written catalogue entries that come after the edit-command tools, and the arms the
// dispatcher runs for them.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::dispatch {

// The main tools' entries in catalogue order.
nlohmann::json main_tools();

// The batch tool: several edit commands as one undo step, optionally a dry run and a scope.
Answer batch_tool(ToolHost& host, const nlohmann::json& args);

}  // namespace qm_mcp::dispatch
