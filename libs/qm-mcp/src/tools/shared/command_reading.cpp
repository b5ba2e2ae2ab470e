/*
 * Reads commands from JSON into typed calls, either a whole list or one from a name and its
 * arguments, and reduces a reader's error to its message text.
 */
#include "tools/shared/command_reading.hpp"

#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"

namespace qm_mcp::dispatch {

using qm_core::commands::CommandCall;

std::expected<std::vector<CommandCall>, std::string> read_command_list(
    const nlohmann::json& value) {
  auto calls = qm_core::rec::from_tree<std::vector<CommandCall>>(value);
  if (!calls) return std::unexpected(std::move(calls.error().message));
  return std::move(*calls);
}

std::expected<CommandCall, std::string> read_command(std::string_view name,
                                                     const nlohmann::json& arguments) {
  // The pair is wrapped in the object form the command reader takes, so checking name and
  // arguments is left to that reader.
  nlohmann::json call = nlohmann::json::object();
  call["command"] = std::string(name);
  call["args"] = arguments;
  auto read = CommandCall::from_value(std::move(call));
  if (!read) return std::unexpected(std::move(read.error().message));
  return std::move(*read);
}

}  // namespace qm_mcp::dispatch
