// Edit commands read from tool arguments.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_mcp::dispatch {

// Each value read as one command, in order; the first that does not read stops the reading and
// its reader error is the answer.
std::expected<std::vector<qm_core::commands::CommandCall>, qm_core::rec::ReadError>
command_calls_from_json(std::span<const nlohmann::json> values);
// The same, failing with the reader error's text.
std::expected<std::vector<qm_core::commands::CommandCall>, std::string>
command_calls_from_json_text(std::span<const nlohmann::json> values);

// A list of {"command": name, "args": {...}} read by `command_calls_from_json_text`; the
// reader's message when the value is not a list.
std::expected<std::vector<qm_core::commands::CommandCall>, std::string> read_command_list(
    const nlohmann::json& value);

// {"command": name, "args": arguments} as one command.
std::expected<qm_core::commands::CommandCall, std::string> read_command(
    std::string_view name, const nlohmann::json& arguments);

}  // namespace qm_mcp::dispatch
