// The assistant's client of OpenAI-compatible chat completions services: a base URL the
// person enters (a hosted service, or a model server on this computer), its model and the
// provider whose key it takes. A turn comes back in the reply record form of the Messages
// API, so the assistant loop treats both clients alike.
#pragma once

#include <atomic>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/ai/assistant.hpp"
#include "qm/ai/http.hpp"

namespace qm_ai::assistant::compatible {

struct ProviderSettings {
  std::string base_url;
  std::string model;
  std::optional<unsigned> provider;  // index in the provider key table; none: no key
};

struct TurnOptions {
  const std::atomic<bool>* cancel = nullptr;
  http::Limits limits{};
};

// The base URL trimmed and checked: HTTPS, or HTTP on this computer; no user, password, query
// or fragment; trailing "/" removed. Else one of two error texts.
std::expected<std::string, std::string> check_base_url(std::string_view typed);

// The lower-case host, with ":" and the port when the URL names one other than its scheme's.
std::optional<std::string> host_tag(std::string_view url);

// The text with every lone backslash doubled; none when nothing needed mending.
std::optional<std::string> repair_json_escapes(std::string_view text);

// A chat completions answer as a reply record, or the text of what is wrong with it.
std::expected<nlohmann::json, std::string> read_chat_reply(const nlohmann::json& reply);

nlohmann::json chat_tool(const nlohmann::json& tool);
std::optional<nlohmann::json> content_part(const nlohmann::json& block);
nlohmann::json content_parts(const nlohmann::json& content);
nlohmann::json chat_tool_calls(const nlohmann::json& content);
nlohmann::json chat_messages(std::string_view system, const nlohmann::json& history,
                             const std::optional<std::string>& host);
// The provider's own rules for reasoning text and provider data on tool calls.
void finish_messages(nlohmann::json& messages, const ProviderSettings& settings,
                     const nlohmann::json& history, const std::optional<std::string>& host);

bool is_tool_arguments_error(std::string_view text);

// A model of a model server on this computer: the server's name ("lmstudio", "ollama") and the
// model's name as the server gives it.
struct LocalModel {
  std::string server;
  std::string name;
  bool operator==(const LocalModel&) const = default;
  auto operator<=>(const LocalModel&) const = default;
};
// The models of Ollama (port 11434) and LM Studio (port 1234) on 127.0.0.1, sorted and without
// repeats; a server that isn't running or answers badly gives none. At most about two seconds
// per server.
std::vector<LocalModel> list_local_models();

// One request and its reply; never retried here.
std::expected<nlohmann::json, AssistantError> send_once(const ProviderSettings& settings,
                                                        std::string_view system,
                                                        const nlohmann::json& tools,
                                                        const nlohmann::json& history,
                                                        const TurnOptions& options = {});

// One turn: on a server of this computer a reply whose tool call arguments are broken is asked
// for again, up to three times, with a note at the end of the conversation.
std::expected<nlohmann::json, AssistantError> send(const ProviderSettings& settings,
                                                   std::string_view system,
                                                   const nlohmann::json& tools,
                                                   const nlohmann::json& history,
                                                   const TurnOptions& options = {});

}  // namespace qm_ai::assistant::compatible
