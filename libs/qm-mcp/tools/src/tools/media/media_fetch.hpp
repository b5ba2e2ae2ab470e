// `media_fetch`: a picture or video from an https address, downloaded and then placed exactly
// as `media_add` places a file on disk.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::media_tools {

Answer media_fetch(ToolHost& host, const nlohmann::json& args);
nlohmann::json media_fetch_entry();

}  // namespace qm_mcp::media_tools
