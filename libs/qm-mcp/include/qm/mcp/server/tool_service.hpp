// What the protocol loop needs of the tool layer: the tool list of the server's mode and one tool
// call. The loop owns the JSON-RPC framing; everything about tools lives behind this.
#pragma once

#include <atomic>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::server {

class ToolService {
 public:
  virtual ~ToolService() = default;

  // The "tools" array of a "tools/list" answer.
  virtual nlohmann::json list_tools() = 0;

  // The result object of a "tools/call" answer ("content", "isError", ...). `cancelled` turns
  // true when the client cancels the request; a call may stop early and say so.
  virtual nlohmann::json call_tool(std::string_view name, const nlohmann::json& arguments,
                                   const std::atomic<bool>& cancelled) = 0;
};

}  // namespace qm_mcp::server
