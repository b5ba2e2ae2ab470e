// The generate tools' entry for the dispatcher and their definitions for the tool list, in the
// list's order: stock_search, stock_add, clip_extend_frame, clip_animate_picture,
// clip_extend_video, clip_animate_between.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::generate {

// None when the name isn't one of the six.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);
std::vector<nlohmann::json> definitions();

}  // namespace qm_mcp::generate
