// Rewrites of the command schemas for the tool list.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_mcp::dispatch {

// References to the whole-clip and whole-media definitions become a plain object with a
// pointer to project_get.
void replace_whole_record_refs(nlohmann::json& schema);
// Keeps only the definitions the schema still reaches, in name order; none: no "$defs".
void prune_schema_defs(nlohmann::json& schema);
// Both of the above, in that order: a tool's input schema as the list offers it.
void tidy_tool_schema(nlohmann::json& schema);
// One tool entry per edit command, in the given order: the command's name, the argument
// record's description (or "Quillmont edit command.") with the edit-command note after it, and
// the argument schema without "$schema" and "title", tidied.
nlohmann::json edit_command_tools(std::vector<std::pair<std::string_view, nlohmann::json>> schemas);
// Every subschema an object (a bare true is {}, a bare false {"not": {}}) and the root an
// object schema, so that strict clients take every tool.
void make_strict_object_schema(nlohmann::json& schema);

}  // namespace qm_mcp::dispatch
