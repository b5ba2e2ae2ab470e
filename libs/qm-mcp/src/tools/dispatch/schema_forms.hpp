// Rewrites of the command schemas for the tool list.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::dispatch {

// References to the whole-clip and whole-media definitions become a plain object with a
// pointer to project_get.
void replace_whole_record_refs(nlohmann::json& schema);
// Keeps only the definitions the schema still reaches, in name order; none: no "$defs".
void prune_schema_defs(nlohmann::json& schema);
// Every subschema an object (a bare true is {}, a bare false {"not": {}}) and the root an
// object schema, so that strict clients take every tool.
void make_strict_object_schema(nlohmann::json& schema);

}  // namespace qm_mcp::dispatch
