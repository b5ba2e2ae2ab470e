// `animate_stagger`: one property animated on several clips with the same keys, each clip's keys
// a fixed step later than the one before, as one undo step.
#pragma once

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::dispatch {

Answer animate_stagger(ToolHost& host, const nlohmann::json& args);
nlohmann::json animate_stagger_entry();

}  // namespace qm_mcp::dispatch
