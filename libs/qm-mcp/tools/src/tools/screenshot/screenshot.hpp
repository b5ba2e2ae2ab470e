// The screenshot tools for agents: read, undo, redo and export a screenshot's edits, and one
// tool per command of the screenshot editor. Every tool names the picture by its full path; the
// edits go to its marks file through the open-screenshot registry, so they show in the person's
// open editor and share its undo history.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::screenshot {

// The eleven tool entries, in list order.
nlohmann::json definitions();
// The answer of a screenshot tool; none for names that aren't the module's.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

}  // namespace qm_mcp::screenshot
