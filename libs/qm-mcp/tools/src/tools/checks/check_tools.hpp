// The tools that look the project over before an export: `export_check`, `layout_check`,
// `loop_check` and `design_review` (which alone, with fix and apply, changes the project).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::check_tools {

Answer export_check(ToolHost& host, const nlohmann::json& args);
Answer layout_check(ToolHost& host, const nlohmann::json& args);
Answer loop_check(ToolHost& host, const nlohmann::json& args);
Answer design_review(ToolHost& host, const nlohmann::json& args);

nlohmann::json export_check_entry();
nlohmann::json layout_check_entry();
nlohmann::json loop_check_entry();
nlohmann::json design_review_entry();

}  // namespace qm_mcp::check_tools
