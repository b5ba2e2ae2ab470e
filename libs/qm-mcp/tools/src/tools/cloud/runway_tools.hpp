// `clip_extend_video` carries a video clip on with a Runway clip that starts from its last frame
// as it plays; `clip_animate_between` makes a Runway clip that starts on one chosen frame and
// ends on another. Each places its clip muted, as one undo step.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::generate {

Answer clip_extend_video(ToolHost& host, const nlohmann::json& args);
Answer clip_animate_between(ToolHost& host, const nlohmann::json& args);
nlohmann::json clip_extend_video_entry();
nlohmann::json clip_animate_between_entry();

}  // namespace qm_mcp::generate
