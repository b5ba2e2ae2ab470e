// The dispatcher's own tool run and tool list, behind the door the tools call through.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::dispatch {

Answer run_dispatched(ToolHost& host, std::string_view name, nlohmann::json arguments);
// Built once per process (the schemas' pruning and strict forms are most of a start-up) and
// handed out as copies.
nlohmann::json listed_tools();
// One entry of that list, made without the rest; null when no tool has the name.
nlohmann::json listed_tool(std::string_view name);

}  // namespace qm_mcp::dispatch
