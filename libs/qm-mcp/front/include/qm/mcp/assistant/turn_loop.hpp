// One turn of the in-app assistant: the person's message goes into the conversation, the model
// is asked, each tool call it makes runs on the open project and is answered, and this repeats
// until the model stops, the person stops it, a limit is reached or the calls keep failing.
// The loop knows nothing of which service answers: the turn's set-up hands it the callables.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/ai/assistant.hpp"

namespace qm_mcp::assistant {

// A tool result in the tool server's form: {"content": [...], "isError": bool}.
using ToolRunner =
    std::function<nlohmann::json(std::string_view name, const nlohmann::json& arguments)>;
// The service's response in the Messages API's shape, or the error text of the request.
using ModelCall =
    std::function<std::expected<nlohmann::json, std::string>(const nlohmann::json& messages)>;

struct TurnCallbacks {
  ToolRunner run_tool;
  std::function<void(const std::string& label)> on_step;
  std::function<bool()> is_stopped;
};

struct AssistantRun {
  std::string reply;
  std::vector<std::string> steps;
  qm_ai::assistant::Usage usage;
  std::uint64_t changes = 0;
  bool refused = false;
  bool stopped = false;
  bool failing = false;
};

// Tools whose successful calls are no change of the project.
bool is_read_only_tool(std::string_view name);
// Tools the assistant never runs, offered or not.
bool is_never_offered_tool(std::string_view name);
// Tools that answer with pictures of the project.
bool is_picture_tool(std::string_view name);

// Appends the turn to `conversation`; a failed model request answers its error text.
std::expected<AssistantRun, std::string> run_assistant_turn(
    nlohmann::json& conversation, std::string_view text, const nlohmann::json& lead_blocks,
    bool frames_allowed, const TurnCallbacks& callbacks, const ModelCall& ask_model);

}  // namespace qm_mcp::assistant
