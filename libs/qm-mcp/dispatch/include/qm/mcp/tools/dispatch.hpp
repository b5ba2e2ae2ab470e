// The one door of every tool call, and the tool list.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_calls.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::dispatch {

// Checks the call's paths, builds the call's edit context around the host, checks an
// `expected_revision` and runs the tool. Never fails: a refusal or failure is an error result.
nlohmann::json call_tool(ToolHost& host, std::string_view name, nlohmann::json arguments);

// `run_tool` and `tools_list` (tool_calls.hpp) reach the dispatcher's own through its door.

// Adds "revision" to an object answer, unless the host's run is still going on.
void attach_revision(ToolHost& host, nlohmann::json& value);

}  // namespace qm_mcp::dispatch
