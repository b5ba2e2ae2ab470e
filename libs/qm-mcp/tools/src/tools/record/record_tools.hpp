// The screen recording tools: `record_sources`, `record_start`, `record_pause`, `record_resume`,
// `record_stop` and `record_status`. The desktop application records; a host without the
// person's window refuses with its sentence.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::record_tools {

bool is_record_tool(std::string_view name);

// The host's `record` with the action (the name without "record_") and the arguments unchanged.
Answer call(ToolHost& host, std::string_view name, const nlohmann::json& args);

// The six entries, in catalogue order.
nlohmann::json definitions();

}  // namespace qm_mcp::record_tools
