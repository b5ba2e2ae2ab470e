/*
 * Sends a chat request to the Anthropic Messages endpoint and hands back the reply as one JSON
 * record, whether it arrives whole or as a stream of events. send_messages gets its body from
 * messages_body, which passes each message through prepare_message, and then either parses the
 * finished answer or feeds events to a StreamedReply until message_stop. Both paths yield the same
 * shape of record, so a caller need not know which was used. Failures are reported as an
 * AssistantError, which text() turns into a readable sentence.
 */
#include <cstdlib>

#include "qm/ai/assistant.hpp"
#include "qm/ai/keys.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/languages/models.hpp"

namespace qm_ai::assistant {

namespace utf8 = qm_core::text::utf8;
using nlohmann::json;

namespace {

constexpr std::string_view api_version = "2026-10-21";
constexpr std::string_view api_beta = "server-side-fallback-2026-07-01";

AssistantError failed(std::string message) {
  return {AssistantError::Kind::Failed, std::move(message)};
}

// Only Unreachable keeps its own kind; other transport errors become Failed with their message
// kept.
AssistantError from_transport(const http::Error& e) {
  if (e.kind == http::ErrorKind::Unreachable) return {AssistantError::Kind::Unreachable, e.message};
  return failed(e.message);
}

// A reply that the provider marked as an error, or none.
std::optional<AssistantError> error_reply(const json& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto t = reply.find("type");
  if (t == reply.end() || !t->is_string() || *t != "error") return std::nullopt;
  // contains() is false if either level of the path is missing, so at() is reached only for a path
  // that exists.
  const json::json_pointer p("/error/message");
  if (reply.contains(p) && reply.at(p).is_string()) return failed(reply.at(p).get<std::string>());
  return failed("request failed");
}

// An error record is itself valid JSON, so a successful parse is not enough and the record's type
// is checked as well.
std::expected<json, AssistantError> read_reply(std::string_view body) {
  auto parsed = qm_core::rec::parse_json(body);
  if (!parsed) return std::unexpected(failed(unreadable_answer(parsed.error())));
  if (auto e = error_reply(*parsed)) return std::unexpected(*e);
  return std::move(*parsed);
}

// Puts a reply record together from the events of a streamed answer.
class StreamedReply {
 public:
  // The options are held by reference and must outlive this object.
  explicit StreamedReply(const SendOptions& options) : options_(options) {}

  // False when the stream reported an error (then `error` says which).
  bool event(const http::Event& ev) {
    if (ev.name == "ping") return true;
    auto parsed = qm_core::rec::parse_json(ev.data);
    if (!parsed) {
      error = failed(unreadable_answer(parsed.error()));
      return false;
    }
    json& d = *parsed;
    if (ev.name == "error" || (d.is_object() && d.value("type", "") == "error")) {
      // The event may be named "error" while its data lacks that type, and error_reply then gives
      // none. The fallback keeps the rule that `error` is set whenever this returns false.
      error = error_reply(d).value_or(failed("request failed"));
      return false;
    }
    if (ev.name == "message_start" && d.contains("message")) {
      reply = d["message"];
      // Later events address blocks by index, so content has to be an array from here on.
      if (!reply.contains("content") || !reply["content"].is_array())
        reply["content"] = json::array();
    } else if (ev.name == "content_block_start") {
      const std::size_t i = d.value("index", std::size_t{0});
      // Gaps are filled with empty objects: if index 2 came first, content would grow to three
      // entries, with 0 and 1 left as {}.
      auto& content = reply["content"];
      while (content.size() <= i) content.push_back(json::object());
      content[i] = d.value("content_block", json::object());
      if (partial_.size() <= i) partial_.resize(i + 1);
    } else if (ev.name == "content_block_delta") {
      const std::size_t i = d.value("index", std::size_t{0});
      auto& content = reply["content"];
      // A delta for a block that was never opened is skipped without ending the stream.
      if (i >= content.size()) return true;
      const json delta = d.value("delta", json::object());
      const std::string kind = delta.value("type", "");
      json& block = content[i];
      if (kind == "text_delta") {
        const std::string piece = delta.value("text", "");
        block["text"] = block.value("text", "") + piece;
        // The callback gets just the new piece, while the block holds the text gathered so far.
        if (options_.on_text) options_.on_text(piece);
      } else if (kind == "input_json_delta") {
        if (partial_.size() <= i) partial_.resize(i + 1);
        // Tool arguments come in fragments that need not be valid JSON alone, such as {"a":
        // followed by 1}. They are joined here and parsed at content_block_stop.
        partial_[i] += delta.value("partial_json", "");
      } else if (kind == "thinking_delta") {
        block["thinking"] = block.value("thinking", "") + delta.value("thinking", "");
      } else if (kind == "signature_delta") {
        block["signature"] = delta.value("signature", "");
      }
    } else if (ev.name == "content_block_stop") {
      const std::size_t i = d.value("index", std::size_t{0});
      auto& content = reply["content"];
      if (i < content.size() && i < partial_.size() && content[i].value("type", "") == "tool_use") {
        // A tool call without argument text gets an empty object, because an empty string would
        // not parse.
        if (partial_[i].empty()) {
          content[i]["input"] = json::object();
        } else {
          auto input = qm_core::rec::parse_json(partial_[i]);
          if (!input) {
            error = failed("the tool call's arguments were not valid JSON");
            return false;
          }
          content[i]["input"] = std::move(*input);
        }
      }
    } else if (ev.name == "message_delta") {
      // Keys are merged one by one, so fields set by message_start survive unless named again. For
      // usage, an earlier input_tokens stays when only output_tokens is sent.
      if (d.contains("delta") && d["delta"].is_object())
        for (const auto& [k, v] : d["delta"].items()) reply[k] = v;
      if (d.contains("usage") && d["usage"].is_object())
        for (const auto& [k, v] : d["usage"].items()) reply["usage"][k] = v;
    } else if (ev.name == "message_stop") {
      done = true;
    }
    return true;
  }

  json reply = json::object();
  std::optional<AssistantError> error;
  // Set only by message_stop; send_messages uses it to tell a complete answer from one cut short.
  bool done = false;

 private:
  const SendOptions& options_;
  // Raw argument text of tool calls, indexed like the reply's content.
  std::vector<std::string> partial_;
};

}  // namespace

std::string AssistantError::text() const {
  switch (kind) {
    case Kind::MissingKey:
      return "add your Anthropic API key in Settings › AI & Transcription › Providers";
    case Kind::Failed:
      return "Assistant: " + message;
    case Kind::Unreachable:
      return "couldn't reach the Assistant provider: " + message;
  }
  return message;
}

// Trailing slashes are removed because send_messages appends a path that starts with one. A blank
// environment value leaves the default in place.
std::string messages_base_url() {
  std::string base = "https://api.anthropic.com";
  if (const char* v = std::getenv("QM_ANTHROPIC_API_URL")) {
    const std::string_view t = utf8::trim_white_space(v);
    if (!t.empty()) base = t;
  }
  while (base.ends_with('/')) base.pop_back();
  return base;
}

// Messages without a content array pass through unchanged; otherwise only role and content are
// kept. None means no block was left, also when the array was empty to begin with, and
// messages_body then omits the message.
std::optional<json> prepare_message(const json& message) {
  if (!message.is_object()) return message;
  const auto c = message.find("content");
  if (c == message.end() || !c->is_array()) return message;
  json kept = json::array();
  for (const auto& block : *c) {
    if (block.is_object()) {
      const auto t = block.find("type");
      if (t != block.end() && t->is_string() &&
          (*t == "openai_reasoning" || *t == "reasoning_content"))
        continue;
      json copy = block;
      copy.erase("_extra_content");
      kept.push_back(std::move(copy));
    } else {
      kept.push_back(block);
    }
  }
  if (kept.empty()) return std::nullopt;
  json out = json::object();
  // The message is const, where operator[] must not be used on a missing key, hence the test
  // first.
  out["role"] = message.contains("role") ? message["role"] : json(nullptr);
  out["content"] = std::move(kept);
  return out;
}

json messages_body(const ChatRequest& request) {
  json body = json::object();
  body["model"] = request.model;
  body["max_tokens"] = 32000;
  body["cache_control"] = {{"type", "ephemeral"}};
  body["system"] = json::array({json{{"type", "text"},
                                     {"text", request.system},
                                     {"cache_control", {{"type", "ephemeral"}, {"ttl", "1h"}}}}});
  // Anything but an array, null included, is sent as an empty list.
  body["tools"] = request.tools.is_array() ? request.tools : json::array();
  json messages = json::array();
  if (request.messages.is_array())
    for (const auto& m : request.messages)
      if (auto p = prepare_message(m)) messages.push_back(std::move(*p));
  body["messages"] = std::move(messages);
  body["output_config"] = {{"effort", request.effort}};
  body["fallbacks"] = "default";
  return body;
}

std::string default_assistant_model() { return qm_languages::models::default_anthropic_model(); }

std::expected<json, AssistantError> send_messages(const ChatRequest& request,
                                                  const SendOptions& options) {
  const auto key = keys::provider_key(keys::ProviderId::Anthropic);
  if (!key) return std::unexpected(AssistantError{AssistantError::Kind::MissingKey, {}});
  // The key is joined into a header line below, so it has to pass this check first.
  if (!http::header_value_is_safe(*key)) return std::unexpected(failed("invalid API key"));

  json body = messages_body(request);
  if (options.stream) body["stream"] = true;

  http::Request req;
  req.url = messages_base_url() + "/v1/messages";
  req.headers = {"x-api-key: " + *key, "content-type: application/json",
                 "anthropic-version: " + std::string(api_version),
                 "anthropic-beta: " + std::string(api_beta)};
  if (options.stream) req.headers.push_back("accept: text/event-stream");
  req.body = qm_core::rec::dump_json(body);
  req.limits = options.limits;

  http::Hooks hooks;
  hooks.cancel = options.cancel;
  if (!options.stream) {
    auto reply = http::send(req, hooks);
    if (!reply) return std::unexpected(from_transport(reply.error()));
    return read_reply(reply->body);
  }

  // Streamed: events are read as they come; an answer that is no event stream (an error
  // status with a JSON body) is kept whole and read at the end.
  http::EventReader reader;
  StreamedReply built(options);
  std::string raw;
  bool stream_failed = false;
  hooks.on_data = [&](std::string_view piece) {
    // The size is tested before appending, so raw can pass 1 MiB by part of one piece: at
    // 1,048,575 bytes, a piece of 4,096 is still added whole. Event parsing does not depend on
    // this copy.
    if (raw.size() < (1u << 20)) raw.append(piece);
    for (const auto& ev : reader.feed(piece))
      if (!built.event(ev)) {
        stream_failed = true;
        return false;
      }
    return true;
  };
  auto reply = http::send(req, hooks);
  // Tested before the transport result, so that the error found in the stream is the one reported
  // even if send fails too.
  if (stream_failed && built.error) return std::unexpected(*built.error);
  if (!reply) return std::unexpected(from_transport(reply.error()));
  if (reply->status != 200 || !reply->content_type.starts_with("text/event-stream"))
    if (!built.done) return read_reply(raw);
  // Without message_stop the partly built reply is dropped and not returned as if it were whole.
  if (!built.done) return std::unexpected(failed("the answer ended before it was complete"));
  return std::move(built.reply);
}

}  // namespace qm_ai::assistant
