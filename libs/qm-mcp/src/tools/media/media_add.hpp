// `media_add`: a file onto the timeline in one step (imported and placed as one undo step), or
// into existing layers in place of their picture.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::media_tools {

Answer media_add(ToolHost& host, const nlohmann::json& args);
nlohmann::json media_add_entry();

}  // namespace qm_mcp::media_tools
