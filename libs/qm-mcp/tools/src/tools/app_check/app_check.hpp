// app_self_check: runs the engine's export self-test on this computer and answers its report as
// text. It needs no project and reads no arguments.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::app_check {

// The tool's catalogue entry, as a list of one.
nlohmann::json definitions();
// The report for "app_self_check"; none for any other name.
std::optional<Answer> call(std::string_view name);

}  // namespace qm_mcp::app_check
