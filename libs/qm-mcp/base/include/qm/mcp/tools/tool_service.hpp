// The tool layer as the protocol loop sees it: the tool list of the server's mode and one tool
// call, over a host.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/server/tool_service.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp {

// "all": the whole catalogue; "lite": twelve tools; "code": script mode; anything else, the
// default: the common tools with tool_search and tool_run.
enum class ToolMode : unsigned char { all, lite, code, common };
ToolMode tool_mode_from_text(std::string_view text);

// Where the service sends a tool call once the mode's own tools (tool_search, tool_run, run)
// are resolved, and who hears the client's name. Unset: the call runs on the host.
struct ToolRoute {
  std::function<nlohmann::json(std::string_view name, const nlohmann::json& args)> call;
  std::function<void(std::string name)> client_name;
  // Bracket a script's calls as one undo step (kept under the name, or taken back). Unset: a
  // script's calls stay separate steps.
  std::function<std::expected<void, std::string>()> script_begin;
  std::function<nlohmann::json(bool ok, std::string_view step_name)> script_end;
};

// The host must outlive the service. Every tool stays callable by its name in every mode.
std::unique_ptr<server::ToolService> make_tool_service(ToolMode mode, ToolHost& host,
                                                       ToolRoute route = {});

}  // namespace qm_mcp
