// Edit commands read from tool arguments.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/commands/command_call.hpp"

namespace qm_mcp::dispatch {

// A list of {"command": name, "args": {...}}; the reader's message when it does not read.
std::expected<std::vector<qm_core::commands::CommandCall>, std::string> read_command_list(
    const nlohmann::json& value);

// {"command": name, "args": arguments} as one command.
std::expected<qm_core::commands::CommandCall, std::string> read_command(
    std::string_view name, const nlohmann::json& arguments);

}  // namespace qm_mcp::dispatch
