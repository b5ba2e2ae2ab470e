// `privacy_find` and `privacy_blur_add`: private text in a video clip's file found on the
// device, then hidden by the clip's own privacy blur as one undo step.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::privacy {

// Answers "privacy_find" and "privacy_blur_add"; none for every other name.
std::optional<Answer> privacy_tools(ToolHost& host, std::string_view name, const nlohmann::json& args);
// The definitions of privacy_find, then privacy_blur_add.
nlohmann::json privacy_definitions();
// Ends a reading in progress ("stopped").
void stop_reading();

}  // namespace qm_mcp::privacy
