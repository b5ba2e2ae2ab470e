// What the tools ask of the dispatcher: running another tool by name on the same host, and the
// tool list. The dispatcher stands a floor above every tool, so the tools reach it only through
// here; it puts its own in (`set_door`) before the first tool runs.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::dispatch {

// Runs one tool by name on a host (the entry's wrapper, or the same host again when a tool runs
// another tool): a JSON value, or the error text.
Answer run_tool(ToolHost& host, std::string_view name, nlohmann::json arguments);

// {"tools": [...]}: one tool per edit command, then the main tools, then the modules' tools.
// It depends on no host.
nlohmann::json tools_list();

// The dispatcher's two doors.
struct Door {
  Answer (*run_tool)(ToolHost& host, std::string_view name, nlohmann::json arguments) = nullptr;
  nlohmann::json (*tools_list)() = nullptr;
};
void set_door(Door door);

}  // namespace qm_mcp::dispatch
