// The tool layer as the protocol loop sees it: the tool list of the server's mode and one tool
// call, over a host.
#pragma once

#include <memory>
#include <string_view>

#include "qm/mcp/server/tool_service.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp {

// "all": the whole catalogue; "lite": twelve tools; "code": script mode; anything else, the
// default: the common tools with tool_search and tool_run.
enum class ToolMode : unsigned char { all, lite, code, common };
ToolMode tool_mode_from_text(std::string_view text);

// The host must outlive the service. Every tool stays callable by its name in every mode.
std::unique_ptr<server::ToolService> make_tool_service(ToolMode mode, ToolHost& host);

}  // namespace qm_mcp
