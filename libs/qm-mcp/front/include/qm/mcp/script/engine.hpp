// One script of script mode, run on a fresh JavaScript engine in a child process of its own, so
// its time and memory limits are hard: the process is ended the moment one passes, whatever the
// script is doing. Its tool calls come back to the caller one at a time, in order.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm_mcp::script {

struct EngineLimits {
  std::chrono::nanoseconds own_time = std::chrono::seconds(30);    // the script's own running
  std::chrono::nanoseconds total_time = std::chrono::seconds(50);  // tool calls included
  std::size_t memory_bytes = std::size_t{64} << 20;  // above the fresh engine's own
};

// What a tool call answers the script: its value as JSON text, or the error the call throws.
struct CallReply {
  bool ok = true;
  std::string text;
};

// The caller runs each tool call; `cancelled` is asked between calls and while waiting.
struct EngineCalls {
  std::function<CallReply(std::string_view name, std::string_view args_json)> call;
  std::function<bool()> cancelled;
};

enum class EngineStop : std::uint8_t { none, time, cancelled };

struct EngineOutcome {
  bool ok = false;
  std::optional<std::string> answer;  // the returned value's JSON text; none for undefined
  std::string error;  // the cleaned error text when not ok
  std::vector<std::string> log;  // console lines
  bool log_truncated = false;
  EngineStop stop = EngineStop::none;
  std::chrono::nanoseconds call_time{};  // spent inside tool calls
};

// Runs `code` as the body of an async function with `qm.<tool>(args)` and `console` in scope.
// Never throws; every failure is an outcome with an error text.
EngineOutcome run_in_engine(std::string_view code, const EngineLimits& limits,
                            const EngineCalls& calls);

// The agent-facing form of an error the script ended with: positions in the evaluated text
// become script lines, wrapper lines are dropped, a stop and a wait that can never end are said
// in words.
std::string clean_error(std::string_view text);

inline constexpr std::size_t log_budget = 20 * 1024;

}  // namespace qm_mcp::script
