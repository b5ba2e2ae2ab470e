// Arms and catalogue entries of the frame tools.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::frames {

// "width" when a non-negative integer, held to 160..3840; 960 otherwise.
std::uint32_t frame_width(const nlohmann::json& args);

Answer render_frame(ToolHost& host, const nlohmann::json& args);
Answer playhead_set(ToolHost& host, const nlohmann::json& args);

nlohmann::json render_frame_entry();
nlohmann::json playhead_set_entry();

}  // namespace qm_mcp::frames
