/*
 * Runs a reporting call as a plain call_tool with the same name, arguments and cancel flag; the
 * progress sink is left unused.
 */
#include "qm/mcp/server/tool_service.hpp"

#include <nlohmann/json.hpp>

namespace qm_mcp::server {

nlohmann::json ToolService::call_tool_reporting(std::string_view name,
                                                const nlohmann::json& arguments,
                                                const std::atomic<bool>& cancelled,
                                                const ProgressSink&) {
  return call_tool(name, arguments, cancelled);
}

}  // namespace qm_mcp::server
