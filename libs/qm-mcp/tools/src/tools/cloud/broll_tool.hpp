// `broll_generate`: a picture or a short clip made by an outside service from a description,
// with the person's own key, put on the timeline as one undo step "Add AI B-roll" (a picture
// fills the frame on the images track and gets a slow push-in; a clip goes on the B-roll
// track).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::broll_tools {

Answer broll_generate(ToolHost& host, const nlohmann::json& args);
nlohmann::json broll_generate_entry();

}  // namespace qm_mcp::broll_tools
