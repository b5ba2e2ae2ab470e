// The assistant's client of the hosted Messages API, its error record, the history message
// form shared by every provider, and the token usage and cost of replies.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/ai/http.hpp"

namespace qm_core::rec {
struct ReadError;
}

namespace qm_ai::assistant {

struct AssistantError {
  enum class Kind : unsigned char { MissingKey, Failed, Unreachable };
  Kind kind = Kind::Failed;
  std::string message;  // Failed: the message; Unreachable: the system's text
  // What the person is shown.
  std::string text() const;
  bool operator==(const AssistantError&) const = default;
};

struct ChatRequest {
  std::string model;
  std::string effort;
  std::string system;
  nlohmann::json tools = nlohmann::json::array();
  nlohmann::json messages = nlohmann::json::array();  // history messages, oldest first
};

struct SendOptions {
  // Ask for the answer as a stream of events and put the reply together from them; the
  // reply record is the same as without.
  bool stream = false;
  const std::atomic<bool>* cancel = nullptr;
  // Each piece of reply text as it streams in.
  std::function<void(std::string_view)> on_text;
  http::Limits limits{};
};

// The API's address: QM_ANTHROPIC_API_URL when set and not blank, else the provider's own.
// Trailing "/" removed.
std::string messages_base_url();

// One turn: the provider's reply record as it came (or as the stream built it).
std::expected<nlohmann::json, AssistantError> send_messages(const ChatRequest& request,
                                                            const SendOptions& options = {});

// The body `send_messages` sends (without "stream").
nlohmann::json messages_body(const ChatRequest& request);

// A history message as this provider takes it, or none when nothing of it is left.
std::optional<nlohmann::json> prepare_message(const nlohmann::json& message);

std::string default_assistant_model();

// The tool server's tools and results in the Messages API's form.
std::optional<nlohmann::json> tool_definition(const nlohmann::json& definition);
std::optional<nlohmann::json> tool_result_block(const nlohmann::json& block);
nlohmann::json tool_result_content(const nlohmann::json& content);
// The provider's own web fetch and web search.
nlohmann::json server_tools();
// The text blocks of a reply or history message, a blank line between each two.
std::string reply_text(const nlohmann::json& message);

// The totals of one assistant run.
struct Usage {
  bool unpriced = false;
  std::uint64_t input = 0;
  std::uint64_t cache_write_5m = 0;
  std::uint64_t cache_write_1h = 0;
  std::uint64_t cache_read = 0;
  std::uint64_t output = 0;
  double cost_usd = 0.0;
  bool operator==(const Usage&) const = default;
};

void add_reply_usage(Usage& totals, const nlohmann::json& reply);
nlohmann::json usage_json(const Usage& totals);

// Pictures the person attaches: an image block of the file, its longer side at most 1568
// pixels, as PNG when that is at most 3,500,000 bytes and as JPEG (quality 75) otherwise.
inline constexpr std::uint32_t k_largest_picture_side = 1568;
inline constexpr std::size_t k_largest_png_bytes = 3'500'000;
std::expected<nlohmann::json, AssistantError> attach_picture(const std::filesystem::path& path);
// `format` is "png" or "jpeg".
std::expected<std::string, AssistantError> encode_picture(const std::filesystem::path& path,
                                                          std::string_view format);
// A pasted picture's base64 text (line breaks, spaces and "=" skipped anywhere) as bytes;
// "that isn't a picture" for any other character outside the standard alphabet.
std::expected<std::string, std::string> decode_base64_picture(std::string_view text);

// "unreadable answer (" + the JSON reader's message and place + ")".
std::string unreadable_answer(const qm_core::rec::ReadError& fault);

}  // namespace qm_ai::assistant
