// Script mode's `run`: checks the arguments, opens the script's one undo step, runs the script
// on the engine with its tool calls going through the host one at a time, closes the step (kept
// under the script's name, or taken back) and answers the tool result.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/script/engine.hpp"

namespace qm_mcp::script {

// How a run reaches the project. The router implements it for the tool server.
struct ScriptHost {
  std::function<std::expected<void, std::string>()> begin;  // opens the one undo step
  std::function<nlohmann::json(std::string_view name, const nlohmann::json& args)> call_tool;
  // {"end": "done"|"nothing"|"kept"|"lost"|...}: with ok the step stays under the name,
  // without everything is taken back.
  std::function<nlohmann::json(bool ok, std::string_view step_name)> end;
  std::function<std::string()> client_name;
  std::function<bool()> cancelled;  // unset: never
  // The finished run for the activity log: agent, undo step name, calls, ok, how it ended,
  // milliseconds, the calls that aren't taken back. Unset: not recorded.
  std::function<void(std::string_view, std::string_view, std::uint64_t, bool, std::string_view,
                     std::uint64_t, const std::vector<std::string>&)>
      record;
};

struct RunLimits {
  std::uint64_t max_calls = 200;
  std::uint64_t max_credit_calls = 5;
  EngineLimits engine{};
  // A run that took at least this long is remembered, so the same script sent again within two
  // minutes (a client that stopped waiting) is answered from memory instead of run twice.
  std::chrono::nanoseconds resend_after = std::chrono::seconds(45);
};

// The tool result of one `run` call with the standard limits.
nlohmann::json run_tool(ScriptHost& host, const nlohmann::json& args);
nlohmann::json run_with_limits(ScriptHost& host, const nlohmann::json& args,
                               const RunLimits& limits);

}  // namespace qm_mcp::script
