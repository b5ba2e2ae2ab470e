// One entry of the tool list without the rest of it: a command line call needs only its own
// tool's entry, and the whole list is most of a process start. The dispatcher puts its own in
// (`set_entry_door`), as it does for the list itself.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::dispatch {

// The entry of `tools_list` with that name, byte for byte; null when no tool has the name.
nlohmann::json tools_list_entry(std::string_view name);

// The "inputSchema" of that entry, made the first time the name is asked for and kept (entries
// are only added, so the reference stays good); null when no tool has the name or it has none.
const nlohmann::json& tool_input_schema(std::string_view name);

void set_entry_door(nlohmann::json (*entry)(std::string_view name));

}  // namespace qm_mcp::dispatch
