// `clip_animate_picture`: a picture clip becomes a short video clip made by Runway from that
// picture with the person's own key; the video takes the picture's time, box and fit on a new
// B-roll lane just in front of the picture's, and the picture goes, in one undo step "Animate
// picture".
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"
#include "tools/cloud/generate_steps.hpp"

namespace qm_mcp::generate {

Answer clip_animate_picture(ToolHost& host, const nlohmann::json& args);
nlohmann::json clip_animate_picture_entry();

}  // namespace qm_mcp::generate
