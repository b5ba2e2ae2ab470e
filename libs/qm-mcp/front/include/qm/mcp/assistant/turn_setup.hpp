// The two roads of an assistant turn. The hosted road talks to the Messages API, which searches
// the deferred tools itself; the portable road talks to any compatible chat service or model
// server of this computer, offering a few tools and a search tool that loads more.
#pragma once

#include <cstddef>

#include <atomic>
#include <cstdint>
#include <functional>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/mcp/assistant/tool_sets.hpp"
#include "qm/mcp/assistant/turn_loop.hpp"
#include "qm/ai/compatible.hpp"

namespace qm_mcp::assistant {

inline constexpr std::string_view left_out_picture_text =
    "(a picture, left out so the chat fits this model)";

// A copy with every picture block, at any depth, in `placeholder`'s place.
nlohmann::json replace_pictures(const nlohmann::json& value, const nlohmann::json& placeholder);
// Pictures left out so a chat fits a small model.
nlohmann::json strip_pictures_to_fit(const nlohmann::json& value);
// A copy of the messages in which only the message at `kept` still holds its pictures.
nlohmann::json leave_out_old_pictures(const nlohmann::json& messages, std::size_t kept);

struct Overflow {
  std::uint64_t needed = 0;
  std::uint64_t available = 0;
};
// Whether a service said the request is larger than the model's context, and the sizes it named.
std::optional<Overflow> context_overflow(std::string_view error_text);

// Whether an earlier message of the person holds a text block equal to `text`.
bool history_has_user_text(const nlohmann::json& conversation, std::string_view text);

// The project's notes as a block for the new message; none when there are none or the
// conversation carries them already.
std::optional<nlohmann::json> notes_block(const nlohmann::json& conversation,
                                          const ToolRunner& run_tool);

// The portable road's tool calls: its own search, other tools only once they are loaded.
// `tools` is shared with the model call and lives for the turn.
ToolRunner portable_tool_runner(PortableTools& tools, ToolRunner inner);

struct PortableConnection {
  qm_ai::assistant::compatible::ProviderSettings settings;
  bool local_server = false;
  const std::atomic<bool>* cancel = nullptr;
};

// One request with the tools loaded so far; a context overflow is tried once more with the
// conversation cut back to the person's latest message.
using CompatibleSend = std::function<std::expected<nlohmann::json, std::string>(
    std::string_view system, const nlohmann::json& tools, const nlohmann::json& messages)>;
ModelCall portable_model_call(const PortableTools& tools, std::string system, CompatibleSend send);

std::expected<AssistantRun, std::string> prepare_portable_turn(
    const PortableConnection& connection, nlohmann::json& conversation, std::string_view text,
    const nlohmann::json& blocks, bool frames_allowed, const TurnCallbacks& callbacks);

struct HostedConnection {
  std::string model;
  std::string effort;
  const std::atomic<bool>* cancel = nullptr;
};

std::expected<AssistantRun, std::string> prepare_hosted_turn(
    const HostedConnection& connection, nlohmann::json& conversation, std::string_view text,
    const nlohmann::json& blocks, bool frames_allowed, const TurnCallbacks& callbacks);

}  // namespace qm_mcp::assistant
