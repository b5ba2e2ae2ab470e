// The one door of every tool call, and the tool list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_calls.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::dispatch {

// Checks the call's paths, builds the call's edit context around the host, checks an
// `expected_revision` and runs the tool. Never fails: a refusal or failure is an error result.
nlohmann::json call_tool(ToolHost& host, std::string_view name, nlohmann::json arguments);

// Why the call's arguments can't run, found without running it or touching a project: an
// argument of a kind its schema doesn't take, or an edit command (or a tool's list of edit calls)
// that doesn't read, in the words the call would fail with. None when they read, or when the tool
// reads its arguments only as it runs.
std::optional<std::string> arguments_refusal(std::string_view name,
                                             const nlohmann::json& arguments);

// `run_tool` and `tools_list` (tool_calls.hpp) reach the dispatcher's own through its door.

// Adds "revision" to an object answer, unless the host's run is still going on.
void attach_revision(ToolHost& host, nlohmann::json& value);

}  // namespace qm_mcp::dispatch
