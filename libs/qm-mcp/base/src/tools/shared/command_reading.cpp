/*
 * Turns JSON from tool arguments into typed edit commands, stopping at the first value that fails
 * to read. List reading goes through one loop that keeps the full reader error, and the text
 * variants reduce that error to its message. Nothing is applied to a document here.
 */
#include "tools/shared/command_reading.hpp"

#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"

namespace qm_mcp::dispatch {

using qm_core::commands::CommandCall;

std::expected<std::vector<CommandCall>, qm_core::rec::ReadError> command_calls_from_json(
    std::span<const nlohmann::json> values) {
  std::vector<CommandCall> calls;
  calls.reserve(values.size());
  for (const nlohmann::json& value : values) {
    auto call = CommandCall::from_value(nlohmann::json(value));
    // Commands already read are dropped with the return, so a caller gets the complete list or an
    // error, never a part.
    if (!call) return std::unexpected(std::move(call.error()));
    calls.push_back(std::move(*call));
  }
  return calls;
}

std::expected<std::vector<CommandCall>, std::string> command_calls_from_json_text(
    std::span<const nlohmann::json> values) {
  auto calls = command_calls_from_json(values);
  if (!calls) return std::unexpected(std::move(calls.error().message));
  return std::move(*calls);
}

std::expected<std::vector<CommandCall>, std::string> read_command_list(
    const nlohmann::json& value) {
  // The span views the array's own storage, so the list isn't copied before reading.
  if (value.is_array())
    return command_calls_from_json_text(value.get_ref<const nlohmann::json::array_t&>());
  // Not a list: the reader's words for what was given instead.
  auto calls = qm_core::rec::from_tree<std::vector<CommandCall>>(value);
  if (!calls) return std::unexpected(std::move(calls.error().message));
  return std::move(*calls);
}

std::expected<CommandCall, std::string> read_command(std::string_view name,
                                                     const nlohmann::json& arguments) {
  nlohmann::json call = nlohmann::json::object();
  call["command"] = std::string(name);
  // The arguments go in unchecked; from_value decides whether they suit the named command.
  call["args"] = arguments;
  auto read = CommandCall::from_value(std::move(call));
  if (!read) return std::unexpected(std::move(read.error().message));
  return std::move(*read);
}

}  // namespace qm_mcp::dispatch
