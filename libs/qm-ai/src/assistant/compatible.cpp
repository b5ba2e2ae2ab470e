/*
 * Carries one assistant turn to a chat provider over HTTP and turns the answer into a common
 * record of model, content blocks, stop reason and token usage. send repeats send_once where a
 * retry can help; send_once checks the address and key, then picks one of three request shapes:
 * the Responses API, the native chat of a local server, or chat completions. The history stays in
 * one block form and is rebuilt for the chosen shape at each call. For both chat shapes
 * chat_messages must run before finish_messages, which fills or removes provider-specific fields.
 * Native answers are recast as chat completions so that read_chat_reply serves both. Nothing is
 * remembered between calls, so whatever a later turn needs has to travel inside the blocks.
 */
#include "qm/ai/compatible.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "net/url.hpp"
#include "qm/ai/keys.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_ai::assistant::compatible {

namespace utf8 = qm_core::text::utf8;
using nlohmann::json;

namespace {

// The answer to three different refusals in check_base_url: a wrong scheme, a user name or
// password, and a query or fragment.
constexpr std::string_view https_text =
    "use HTTPS (HTTP is allowed only for local servers); keep API keys in Providers, not the URL";
// Added as a last user message from the second try on. It goes into a copy of the history, so the
// caller's conversation doesn't show it.
constexpr std::string_view retry_note =
    "Your last reply had a tool call whose arguments were not valid JSON, so it was not run. "
    "Reply again: call one tool at a time, with arguments that are one valid JSON object "
    "(matched brackets, no trailing commas, no comments).";
constexpr std::string_view deepseek_domain = "deepseek.com";
constexpr std::string_view deepseek_placeholder =
    "(Answered by another model; its reasoning isn't available.)";

// Values of ProviderSettings::provider, the same index that keys::provider_from_index takes. An
// unset provider compares unequal to all three.
constexpr unsigned provider_openai = 3;
constexpr unsigned provider_gemini = 6;
constexpr unsigned provider_compatible = 10;

AssistantError failed(std::string text) { return {AssistantError::Kind::Failed, std::move(text)}; }

// An address that doesn't parse counts as not local.
bool loopback(const std::string& url_text) {
  const auto u = net::parse_url(url_text);
  return u && http::is_loopback_host(u->host);
}

// Token counts come from outside, so anything but a whole number from 0 up counts as 0: 12 gives
// 12, while -3, 1.5, text and null give 0.
std::uint64_t whole_count(const json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return 0;
}

// A path with a missing step counts as 0. contains has to be asked first because at throws when
// the path isn't there.
std::uint64_t count_at(const json& root, const char* pointer) {
  const json::json_pointer p(pointer);
  if (!root.is_object() || !root.contains(p)) return 0;
  return whole_count(root.at(p));
}

// The prompt count is taken to include the cached tokens, so these are subtracted: 1000 prompt
// tokens with 800 cached give 200 input and 800 cache-read tokens. The comparison keeps the
// unsigned subtraction from wrapping when the cached count is the larger.
json usage_from(const json& usage, const char* prompt, const char* cached, const char* output) {
  const std::uint64_t c = count_at(usage, cached);
  const std::uint64_t p = count_at(usage, prompt);
  return {{"input_tokens", p > c ? p - c : 0},
          {"cache_read_input_tokens", c},
          {"output_tokens", count_at(usage, output)}};
}

// Gives a shared null for a missing member or a value that isn't an object, so lookups can be
// chained without checks. The answer is a reference into `v`; it must not be kept longer than `v`
// lives.
const json& member(const json& v, const char* name) {
  static const json null_value;
  if (!v.is_object()) return null_value;
  const auto it = v.find(name);
  return it == v.end() ? null_value : *it;
}

bool is_text(const json& v) { return v.is_string(); }
bool non_empty_text(const json& v) {
  return v.is_string() && !v.get_ref<const std::string&>().empty();
}

// The text is tried as it stands first, so valid JSON is not altered. The repair answers none when
// it found nothing to change, which spares a second parse of the same text.
std::optional<json> parse_arguments(const std::string& text) {
  if (auto v = qm_core::rec::parse_json(text)) return std::move(*v);
  if (auto mended = repair_json_escapes(text))
    if (auto v = qm_core::rec::parse_json(*mended)) return std::move(*v);
  return std::nullopt;
}

std::string part_texts_joined(const json& parts) {
  std::string out;
  // A flag rather than a test for empty output, so an empty first text still gets its line break:
  // "" and "b" give a line break followed by "b".
  bool first = true;
  for (const auto& p : parts) {
    const json& t = member(p, "text");
    if (!t.is_string()) continue;
    if (!first) out += '\n';
    out += t.get<std::string>();
    first = false;
  }
  return out;
}

json image_url_parts(const json& parts) {
  json out = json::array();
  for (const auto& p : parts)
    if (member(p, "type") == "image_url") out.push_back(p);
  return out;
}

// Keeps reasoning written by one server from being sent to another. A block without a host tag
// passes everywhere; a tagged one needs the same tag as the current address.
bool passes_host_rule(const json& block, const std::optional<std::string>& host) {
  const json& h = member(block, "host");
  if (!h.is_string()) return true;
  return host && *host == h.get<std::string>();
}

// The JSON answer of a POST, as the chat services' transport gives it: an HTTP error status
// still brings its JSON body back for the readers to report.
std::expected<json, AssistantError> post_json(const std::string& url,
                                              const std::optional<std::string>& key,
                                              const json& body, const TurnOptions& options) {
  http::Request req;
  req.url = url;
  req.headers = {"Content-Type: application/json", "Accept: application/json"};
  if (key) req.headers.push_back("Authorization: Bearer " + *key);
  req.body = qm_core::rec::dump_json(body);
  req.limits = options.limits;
  http::Hooks hooks;
  // The same flag that send looks at between tries.
  hooks.cancel = options.cancel;
  auto reply = http::send(req, hooks);
  if (!reply) return std::unexpected(failed(reply.error().message));
  auto parsed = qm_core::rec::parse_json(reply->body);
  // This also covers an HTTP error whose body isn't JSON, such as an HTML page from a wrong
  // address.
  if (!parsed)
    return std::unexpected(
        failed("provider returned an unreadable answer (check the API base URL)"));
  return std::move(*parsed);
}

// The Responses API turn.
json responses_tool(const json& tool) {
  // Strict mode accepts a restricted kind of schema, so it is turned off and the tools' own
  // schemas go through unchanged.
  return {{"type", "function"},
          {"name", member(tool, "name")},
          {"description", member(tool, "description")},
          {"parameters", member(tool, "input_schema")},
          {"strict", false}};
}

// Expects what content_parts gives, which is text and image_url parts and nothing else; that is
// why the else branch can treat the rest as text. The picture's address moves from a nested object
// to a plain string.
json responses_parts(const json& parts) {
  json out = json::array();
  for (const auto& p : parts) {
    if (member(p, "type") == "image_url")
      out.push_back(
          {{"type", "input_image"}, {"image_url", member(member(p, "image_url"), "url")}});
    else
      out.push_back({{"type", "input_text"}, {"text", member(p, "text")}});
  }
  return out;
}

// One message can become several items. Assistant blocks keep their order, so a reasoning item
// stays ahead of the call it led to. For other messages the tool outputs come first, then one user
// item with the remaining text and pictures.
json responses_input(const json& history) {
  json items = json::array();
  for (const auto& m : history) {
    const json& content = member(m, "content");
    if (member(m, "role") == "assistant") {
      if (!content.is_array()) continue;
      for (const auto& b : content) {
        const json& t = member(b, "type");
        if (t == "text") {
          items.push_back(
              {{"role", "assistant"},
               {"content", json::array({{{"type", "output_text"}, {"text", member(b, "text")}}})}});
        } else if (t == "openai_reasoning") {
          // Goes back exactly as it was received. The requests set "store" to false, so the
          // service has no copy to refer to.
          items.push_back(member(b, "item"));
        } else if (t == "tool_use") {
          // The arguments travel as JSON text, not as an object. The call_id is what ties the call
          // to its function_call_output later.
          items.push_back({{"type", "function_call"},
                           {"call_id", member(b, "id")},
                           {"name", member(b, "name")},
                           {"arguments", qm_core::rec::dump_json(member(b, "input"))}});
        }
      }
      continue;
    }
    // Tool outputs are sent as text, so their pictures are collected here and join the user item
    // after the outputs.
    json aside = json::array();
    if (content.is_array())
      for (const auto& b : content) {
        if (member(b, "type") != "tool_result") continue;
        const json parts = content_parts(member(b, "content"));
        std::string output = part_texts_joined(parts);
        // The output item has no error field, so the failure is told in the text. A missing flag
        // is null, which doesn't equal true.
        if (member(b, "is_error") == true) output = "Tool failed: " + output;
        items.push_back({{"type", "function_call_output"},
                         {"call_id", member(b, "tool_use_id")},
                         {"output", output}});
        for (auto& p : image_url_parts(parts)) aside.push_back(std::move(p));
      }
    // content_parts passes over tool_result blocks, so the outputs pushed above aren't repeated. A
    // message with nothing but text results ends up with no parts and adds no user item.
    json parts = content_parts(content);
    for (auto& p : aside) parts.push_back(std::move(p));
    json input = responses_parts(parts);
    if (!input.empty()) items.push_back({{"role", "user"}, {"content", std::move(input)}});
  }
  return items;
}

std::expected<json, std::string> read_responses_reply(const json& answer) {
  const json& err = member(answer, "error");
  // A successful answer carries "error" with a null value, so the test is for null rather than for
  // the member being there.
  if (!err.is_null()) {
    const json& msg = member(err, "message");
    return std::unexpected(msg.is_string() ? msg.get<std::string>()
                                           : std::string("OpenAI request failed"));
  }
  // Checked before any block is read: an unfinished answer may hold a half-written tool call, and
  // none of its calls may reach the caller.
  if (member(answer, "status") != "completed")
    return std::unexpected(
        std::string("OpenAI did not complete this response; no tools from it were executed"));
  json blocks = json::array();
  bool refused = false;
  bool called = false;
  const json& output = member(answer, "output");
  if (output.is_array())
    for (const auto& item : output) {
      const json& t = member(item, "type");
      if (t == "message") {
        const json& parts = member(item, "content");
        if (!parts.is_array()) continue;
        for (const auto& p : parts) {
          if (member(p, "type") == "output_text") {
            blocks.push_back({{"type", "text"}, {"text", member(p, "text")}});
          } else if (member(p, "type") == "refusal") {
            blocks.push_back({{"type", "text"}, {"text", member(p, "refusal")}});
            refused = true;
          }
        }
      } else if (t == "reasoning") {
        // The whole item is kept, not just its text, because responses_input has to return it
        // unchanged on the next turn.
        blocks.push_back({{"type", "openai_reasoning"}, {"item", item}});
      } else if (t == "function_call") {
        const json& a = member(item, "arguments");
        // Arguments that aren't a string are read as empty text. One bad call fails the whole
        // answer, so the caller never gets part of a set of calls.
        auto input = parse_arguments(a.is_string() ? a.get<std::string>() : std::string());
        if (!input) return std::unexpected(std::string("OpenAI returned invalid tool arguments"));
        if (!input->is_object() || !non_empty_text(member(item, "call_id")) ||
            !non_empty_text(member(item, "name")))
          return std::unexpected(std::string("OpenAI returned an invalid tool call"));
        blocks.push_back({{"type", "tool_use"},
                          {"id", member(item, "call_id")},
                          {"name", member(item, "name")},
                          {"input", std::move(*input)}});
        called = true;
      }
    }
  // A refusal outranks tool calls: an answer holding both is reported as "refusal", though its
  // tool_use blocks stay in the content.
  return json{{"model", member(answer, "model")},
              {"unpriced", true},
              {"content", std::move(blocks)},
              {"stop_reason", refused  ? "refusal"
                              : called ? "tool_use"
                                       : "end_turn"},
              {"usage", usage_from(member(answer, "usage"), "/input_tokens",
                                   "/input_tokens_details/cached_tokens", "/output_tokens")}};
}

// The native chat of a model server on this computer.
json native_tool_calls(const json& calls, std::map<std::string, json>& names) {
  // Besides building the calls, this records the name under each call's ID in `names`. A native
  // tool result is labelled with the tool's name, and the chat message for that result holds just
  // the ID.
  json out = json::array();
  for (const auto& c : calls) {
    const json& fn = member(c, "function");
    const json name = member(fn, "name");
    if (member(c, "id").is_string()) names[member(c, "id").get<std::string>()] = name;
    // The native chat takes arguments as an object, where chat_tool_calls wrote them as text. Text
    // that doesn't parse leaves the empty object.
    json args = json::object();
    if (const json& a = member(fn, "arguments"); a.is_string())
      if (auto v = qm_core::rec::parse_json(a.get<std::string>())) args = std::move(*v);
    out.push_back({{"function", {{"name", name}, {"arguments", std::move(args)}}}});
  }
  return out;
}

json native_messages(const json& messages) {
  // Lives across the whole list because a result stands in a later message than its call. A result
  // whose ID was not seen before gets no tool_name.
  std::map<std::string, json> names;
  json out = json::array();
  for (const auto& m : messages) {
    // Each message is built anew from role, text, pictures, calls and tool name, so other members,
    // such as reasoning_content, don't reach the native server.
    json n = json::object();
    n["role"] = member(m, "role");
    const json& content = member(m, "content");
    json images = json::array();
    if (content.is_string()) {
      n["content"] = content;
    } else if (content.is_array()) {
      n["content"] = part_texts_joined(content);
      for (const auto& p : content) {
        const json& url = member(member(p, "image_url"), "url");
        if (!url.is_string()) continue;
        const std::string& u = url.get_ref<const std::string&>();
        // The native chat wants bare base64, so everything through the 8 characters of ";base64,"
        // is cut: "data:image/png;base64,AAAA" gives "AAAA". An address without that marker adds
        // no picture.
        if (const auto at = u.find(";base64,"); at != std::string::npos)
          images.push_back(u.substr(at + 8));
      }
    } else {
      // Reached by assistant messages that hold tool calls alone, whose content is null in the
      // chat shape.
      n["content"] = "";
    }
    if (!images.empty()) n["images"] = std::move(images);
    if (member(m, "tool_calls").is_array())
      n["tool_calls"] = native_tool_calls(m["tool_calls"], names);
    if (member(m, "role") == "tool" && member(m, "tool_call_id").is_string()) {
      const auto it = names.find(m["tool_call_id"].get<std::string>());
      if (it != names.end()) n["tool_name"] = it->second;
    }
    out.push_back(std::move(n));
  }
  return out;
}

json from_native_answer(const json& answer, std::size_t history_count) {
  // The native error is plain text; it is wrapped in an object with a "message" because that is
  // where read_chat_reply looks.
  if (member(answer, "error").is_string()) return {{"error", {{"message", answer["error"]}}}};
  const json& message = member(answer, "message");
  json calls = json::array();
  if (const json& tc = member(message, "tool_calls"); tc.is_array()) {
    std::size_t i = 0;
    for (const auto& c : tc) {
      const json& fn = member(c, "function");
      const json& args = member(fn, "arguments");
      // Calls get IDs made here, since read_chat_reply refuses a call without one. With 6 messages
      // in the history the first two are ollama_6_0 and ollama_6_1; the count keeps calls of
      // different turns apart as the history grows. Arguments given as an object are written out
      // as text, the form the reader parses.
      calls.push_back(
          {{"id", fmt::format("ollama_{}_{}", history_count, i++)},
           {"type", "function"},
           {"function",
            {{"name", member(fn, "name")},
             {"arguments", args.is_string() ? args : json(qm_core::rec::dump_json(args))}}}});
    }
  }
  json chat = {{"content", member(message, "content")}};
  if (!calls.empty()) chat["tool_calls"] = std::move(calls);
  // The counts are renamed to the chat names for usage_from. No cached count is passed on, so the
  // record shows 0 cache-read tokens.
  return {
      {"model", member(answer, "model")},
      {"choices", json::array({{{"message", std::move(chat)},
                                {"finish_reason",
                                 member(answer, "done_reason") == "length" ? "length" : "stop"}}})},
      {"usage",
       {{"prompt_tokens", member(answer, "prompt_eval_count")},
        {"completion_tokens", member(answer, "eval_count")}}}};
}

}  // namespace

// The result is the form to build requests on: trimmed, parsed, written out again and without a
// slash at the end. An address with a user name, password, query or fragment is refused.
std::expected<std::string, std::string> check_base_url(std::string_view typed) {
  const std::string_view t = utf8::trim_white_space(typed);
  const auto u = net::parse_url(t);
  if (!u) return std::unexpected(std::string("enter a valid API base URL"));
  const bool local = http::is_loopback_host(u->host);
  // HTTPS is accepted for any host, plain HTTP just for a loopback host, since the key and the
  // conversation would otherwise cross the network unencrypted.
  if (!(u->scheme == "https" || (u->scheme == "http" && local)))
    return std::unexpected(std::string(https_text));
  if (u->has_user_info && (!u->user.empty() || !u->password.empty()))
    return std::unexpected(std::string(https_text));
  // Paths are appended to the end of the result; after a query or fragment they would become part
  // of it.
  if (u->query || u->fragment) return std::unexpected(std::string(https_text));
  // Callers append paths that begin with a slash, so a base path of "/v1/" is cut to "/v1" to
  // avoid a double slash.
  std::string s = u->serialise();
  while (s.ends_with('/')) s.pop_back();
  return s;
}

// The port is part of the tag, so two servers on the same computer count as different hosts for
// passes_host_rule.
std::optional<std::string> host_tag(std::string_view url) {
  const auto u = net::parse_url(url);
  if (!u || u->host.empty()) return std::nullopt;
  std::string tag = u->host_text();
  if (u->port) tag += ":" + std::to_string(*u->port);
  return tag;
}

// Doubles each backslash that doesn't begin a valid JSON escape, as models often write file paths
// unescaped: C:\Movies becomes C:\\Movies. Valid escapes stay as they are, and none is returned
// when nothing had to change.
std::optional<std::string> repair_json_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  bool changed = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // The zero character only stands in for the end of the text; a lone backslash at the very end
    // stays invalid and is doubled.
    const char n = i + 1 < text.size() ? text[i + 1] : '\0';
    bool valid = false;
    if (i + 1 < text.size()) {
      if (std::string_view("\"/\\bfnrt").find(n) != std::string_view::npos) {
        valid = true;
      } else if (n == 'u') {
        valid = i + 5 < text.size();
        for (std::size_t k = 2; valid && k <= 5; ++k)
          valid = std::isxdigit(static_cast<unsigned char>(text[i + k])) != 0;
      }
    }
    if (valid) {
      out += c;
      out += n;
      ++i;
    } else {
      out += "\\\\";
      changed = true;
    }
  }
  if (!changed) return std::nullopt;
  return out;
}

// Gives the blocks in a fixed order: reasoning, text, tool calls, refusal. A single unusable tool
// call fails the whole reply, so the caller can't run some of its tools and miss others.
std::expected<json, std::string> read_chat_reply(const json& reply) {
  if (reply.is_object() && reply.contains("error")) {
    const json& msg = member(reply["error"], "message");
    return std::unexpected(msg.is_string() ? msg.get<std::string>()
                                           : std::string("provider request failed"));
  }
  // Just the first choice is read; any others are ignored.
  const json::json_pointer first("/choices/0");
  if (!reply.is_object() || !reply.contains(first))
    return std::unexpected(std::string("the provider returned no completion"));
  const json& choice = reply.at(first);
  const json& message = member(choice, "message");
  json blocks = json::array();
  if (non_empty_text(member(message, "reasoning_content")))
    blocks.push_back({{"type", "reasoning_content"}, {"text", message["reasoning_content"]}});
  if (non_empty_text(member(message, "content")))
    blocks.push_back({{"type", "text"}, {"text", message["content"]}});
  const json& calls = member(message, "tool_calls");
  if (calls.is_array())
    for (const auto& c : calls) {
      const json& fn = member(c, "function");
      if (!non_empty_text(member(fn, "name")))
        return std::unexpected(std::string("tool call has no name"));
      // The ID is required because the tool's result is matched to its call by it on the next
      // turn.
      if (!non_empty_text(member(c, "id")))
        return std::unexpected(std::string("tool call has no ID"));
      const std::string name = fn["name"].get<std::string>();
      const json& a = member(fn, "arguments");
      auto input = parse_arguments(is_text(a) ? a.get<std::string>() : std::string());
      // send decides on a retry by the words "invalid tool arguments" here and "tool arguments
      // must be an object" below. A change of wording must be made in is_tool_arguments_error too,
      // or local models lose their retries.
      if (!input)
        return std::unexpected(
            name + " returned invalid tool arguments; no tool from this response was executed");
      if (!input->is_object())
        return std::unexpected(std::string("tool arguments must be an object"));
      json block = {
          {"type", "tool_use"}, {"name", name}, {"id", c["id"]}, {"input", std::move(*input)}};
      // Kept under another name for chat_tool_calls to put back on the next turn; finish_messages
      // then drops it for every provider but Gemini.
      if (c.contains("extra_content")) block["_extra_content"] = c["extra_content"];
      blocks.push_back(std::move(block));
    }
  const bool refusal = non_empty_text(member(message, "refusal"));
  if (refusal) blocks.push_back({{"type", "text"}, {"text", message["refusal"]}});
  const json& finish = member(choice, "finish_reason");
  // Looked at after the calls, so a call cut off in the middle of its JSON has already been
  // answered with the arguments error above.
  if (finish == "length")
    return std::unexpected(
        std::string("the model reached its output limit; try a shorter request or a model with a "
                    "larger output limit"));
  // A refusal or a content filter outranks tool calls, as in read_responses_reply.
  const char* stop = (refusal || finish == "content_filter") ? "refusal"
                     : (calls.is_array() && !calls.empty())  ? "tool_use"
                                                             : "end_turn";
  return json{{"model", member(reply, "model")},
              {"unpriced", true},
              {"content", std::move(blocks)},
              {"stop_reason", stop},
              {"usage", usage_from(member(reply, "usage"), "/prompt_tokens",
                                   "/prompt_tokens_details/cached_tokens", "/completion_tokens")}};
}

json chat_tool(const json& tool) {
  return {{"type", "function"},
          {"function",
           {{"name", member(tool, "name")},
            {"description", member(tool, "description")},
            {"parameters", member(tool, "input_schema")}}}};
}

// None for any other block type, such as tool_use, tool_result or reasoning, which the callers
// handle separately, and for an image lacking its media type or data. An "image/png" source
// becomes an address beginning "data:image/png;base64,".
std::optional<json> content_part(const json& block) {
  const json& t = member(block, "type");
  if (t == "text") return json{{"type", "text"}, {"text", member(block, "text")}};
  if (t == "image") {
    const json& src = member(block, "source");
    const json& mt = member(src, "media_type");
    const json& data = member(src, "data");
    if (mt.is_string() && data.is_string())
      return json{
          {"type", "image_url"},
          {"image_url",
           {{"url", "data:" + mt.get<std::string>() + ";base64," + data.get<std::string>()}}}};
  }
  return std::nullopt;
}

// A plain string counts as one text part; null and other values give an empty array, so callers
// need no check of their own.
json content_parts(const json& content) {
  json out = json::array();
  if (content.is_string()) {
    out.push_back({{"type", "text"}, {"text", content}});
  } else if (content.is_array()) {
    for (const auto& b : content)
      if (auto p = content_part(b)) out.push_back(std::move(*p));
  }
  return out;
}

json chat_tool_calls(const json& content) {
  json out = json::array();
  if (!content.is_array()) return out;
  for (const auto& b : content) {
    if (member(b, "type") != "tool_use") continue;
    json call = {{"id", member(b, "id")},
                 {"type", "function"},
                 {"function",
                  {{"name", member(b, "name")},
                   {"arguments", qm_core::rec::dump_json(member(b, "input"))}}}};
    if (b.contains("_extra_content")) call["extra_content"] = b["_extra_content"];
    out.push_back(std::move(call));
  }
  return out;
}

// Results are pushed as "tool" messages before the user message made from the same entry, because
// the chat format expects them directly after the assistant message that made the calls.
json chat_messages(std::string_view system, const json& history,
                   const std::optional<std::string>& host) {
  json out = json::array({{{"role", "system"}, {"content", std::string(system)}}});
  for (const auto& m : history) {
    const json& content = member(m, "content");
    if (member(m, "role") != "assistant") {
      json aside = json::array();
      if (content.is_array())
        for (const auto& b : content) {
          if (member(b, "type") != "tool_result") continue;
          const json parts = content_parts(member(b, "content"));
          std::string text = part_texts_joined(parts);
          if (member(b, "is_error") == true) text = "Tool failed: " + text;
          out.push_back({{"role", "tool"},
                         {"tool_call_id", member(b, "tool_use_id")},
                         {"content", text.empty() ? std::string("(image result follows)") : text}});
          // The pictures of a result follow in the user message, after the entry's own text.
          for (auto& p : image_url_parts(parts)) aside.push_back(std::move(p));
        }
      json parts = content_parts(content);
      for (auto& p : aside) parts.push_back(std::move(p));
      if (!parts.empty()) out.push_back({{"role", "user"}, {"content", std::move(parts)}});
      continue;
    }
    json calls = chat_tool_calls(content);
    json parts = content_parts(content);
    // An assistant entry with reasoning alone is left out, as it would be a message with neither
    // content nor calls.
    if (calls.empty() && parts.empty()) continue;
    // Null content is the chat format's form for a message that has just tool calls.
    json msg = {{"role", "assistant"}, {"content", parts.empty() ? json(nullptr) : parts}};
    if (!calls.empty()) msg["tool_calls"] = std::move(calls);
    // The message has room for one reasoning text, so the first block allowed for this host is
    // taken and the search ends.
    if (content.is_array())
      for (const auto& b : content)
        if (member(b, "type") == "reasoning_content" && passes_host_rule(b, host)) {
          msg["reasoning_content"] = member(b, "text");
          break;
        }
    out.push_back(std::move(msg));
  }
  return out;
}

// Edits the messages in place. A compatible provider keeps its reasoning, and when it looks like
// DeepSeek each assistant message must have some. Every other provider, the unset one included,
// has the member removed.
void finish_messages(json& messages, const ProviderSettings& settings, const json& history,
                     const std::optional<std::string>& host) {
  const auto provider = settings.provider;
  if (provider == provider_compatible) {
    bool deepseek = false;
    if (const auto u = net::parse_url(settings.base_url)) {
      // Matches the domain itself or a name below it. The added dot keeps out a different domain
      // that merely ends in the same letters.
      deepseek =
          u->host == deepseek_domain || u->host.ends_with("." + std::string(deepseek_domain));
    }
    // The same models are also served from other hosts, so the model's name is tried next, in
    // lower case.
    if (!deepseek) {
      std::string model = settings.model;
      std::transform(model.begin(), model.end(), model.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      deepseek = model.find("deepseek") != std::string::npos;
    }
    // The last sign is the conversation itself: reasoning that came from this host, or has no host
    // tag, shows that the server uses the field.
    if (!deepseek)
      for (const auto& m : history) {
        const json& content = member(m, "content");
        if (!content.is_array()) continue;
        for (const auto& b : content)
          if (member(b, "type") == "reasoning_content" && passes_host_rule(b, host))
            deepseek = true;
      }
    // chat_messages has already put in the real reasoning where there was some; the placeholder
    // fills the gaps, for instance turns answered by another provider.
    if (deepseek)
      for (auto& m : messages)
        if (member(m, "role") == "assistant" && !non_empty_text(member(m, "reasoning_content")))
          m["reasoning_content"] = deepseek_placeholder;
  } else {
    for (auto& m : messages)
      if (m.is_object()) m.erase("reasoning_content");
  }
  if (provider != provider_gemini)
    for (auto& m : messages)
      if (member(m, "tool_calls").is_array())
        for (auto& c : m["tool_calls"])
          if (c.is_object()) c.erase("extra_content");
}

// Decides whether send tries again. The phrases must be lower case, since the text is lowered
// before the search. The last two are wordings used in this code, the others cover parse errors
// reported by a server.
bool is_tool_arguments_error(std::string_view text) {
  std::string t(text);
  std::transform(t.begin(), t.end(), t.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* phrase : {"parsing tool call", "invalid character", "unexpected end of json",
                             "invalid tool arguments", "tool arguments must be an object"})
    if (t.find(phrase) != std::string::npos) return true;
  return false;
}

std::vector<LocalModel> list_local_models() {
  struct Server {
    const char* name;
    unsigned port;
    const char* path;
    const char* list;
    const char* member;
  };
  // In the order of the fields above: name, port, path to ask, JSON pointer to the list, and the
  // member of each entry that holds the model's name.
  static constexpr Server servers[] = {{"ollama", 11434, "/api/tags", "/models", "name"},
                                       {"lmstudio", 1234, "/v1/models", "/data", "id"}};
  std::vector<LocalModel> out;
  for (const auto& s : servers) {
    http::Request r;
    r.method = "GET";
    r.url = fmt::format("http://127.0.0.1:{}{}", s.port, s.path);
    // The servers are asked one after the other and often aren't running, so the limits are short:
    // at most about 2 seconds each, 4 for both. One that fails is passed over without an error.
    r.limits.connect_timeout = std::chrono::milliseconds(1000);
    r.limits.max_time = std::chrono::milliseconds(2000);
    r.limits.max_reply_bytes = 1u << 20;
    auto reply = http::send(r);
    if (!reply || reply->status >= 400) continue;
    auto parsed = qm_core::rec::parse_json(reply->body);
    if (!parsed) continue;
    const json::json_pointer p(s.list);
    if (!parsed->is_object() || !parsed->contains(p) || !parsed->at(p).is_array()) continue;
    for (const auto& e : parsed->at(p)) {
      const json& n = member(e, s.member);
      if (!n.is_string()) continue;
      const auto& text = n.get_ref<const std::string&>();
      // Bounds what a server can put into the list; the limit is in bytes.
      if (text.empty() || text.size() > 256) continue;
      out.push_back({s.name, text});
    }
  }
  // unique removes neighbours that are equal, so the sort has to come first.
  std::stable_sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::expected<json, AssistantError> send_once(const ProviderSettings& settings,
                                              std::string_view system, const json& tools,
                                              const json& history, const TurnOptions& options) {
  // The checked form is used from here on, not the typed text, because the paths below are
  // appended to it.
  auto checked = check_base_url(settings.base_url);
  if (!checked) return std::unexpected(failed(checked.error()));
  const std::string& base = *checked;
  const auto parsed = net::parse_url(base);
  const bool local = parsed && http::is_loopback_host(parsed->host);

  std::optional<std::string> native_url;
  // Built from scheme and host alone, so a base path such as "/v1" is dropped. This route is for
  // an unset provider on port 11434 of this computer; any other local server gets chat
  // completions.
  if (!settings.provider && local && parsed->port == 11434u)
    native_url = parsed->scheme + "://" + parsed->host_text() + ":11434/api/chat";

  std::optional<std::string> key;
  if (settings.provider) {
    const auto id = keys::provider_from_index(*settings.provider);
    if (id) key = keys::provider_key(*id);
    // A compatible server may work without a key, so a missing one stops just the named providers.
    // With no provider set, no key is looked up or sent.
    if (!key && *settings.provider != provider_compatible)
      return std::unexpected(failed(
          "add the selected provider's API key in Settings › AI & Transcription › Providers"));
    // The key is placed in a header line, where a line break would end the header and begin
    // another.
    if (key && key->find_first_of("\r\n") != std::string::npos)
      return std::unexpected(failed("invalid API key"));
    if (key && !http::header_value_is_safe(*key)) return std::unexpected(failed("invalid API key"));
  }

  json chat_tools = json::array();
  if (tools.is_array())
    for (const auto& t : tools) chat_tools.push_back(chat_tool(t));

  if (settings.provider == provider_openai) {
    json rtools = json::array();
    if (tools.is_array())
      for (const auto& t : tools) rtools.push_back(responses_tool(t));
    // With "store" false the service keeps nothing, so the encrypted reasoning is asked for;
    // responses_input sends it back on the next turn.
    const json body = {{"model", settings.model},
                       {"instructions", std::string(system)},
                       {"input", responses_input(history)},
                       {"tools", std::move(rtools)},
                       {"max_output_tokens", 32000},
                       {"store", false},
                       {"include", json::array({"reasoning.encrypted_content"})}};
    auto answer = post_json(base + "/responses", key, body, options);
    if (!answer) return std::unexpected(answer.error());
    auto record = read_responses_reply(*answer);
    if (!record) return std::unexpected(failed(record.error()));
    return std::move(*record);
  }

  const auto host = host_tag(base);
  // These two steps serve both routes below; native_messages reads the finished list.
  json messages = chat_messages(system, history, host);
  finish_messages(messages, settings, history, host);

  if (native_url) {
    // num_ctx sets the context length in tokens for this request. No key is sent on this route.
    const json body = {{"model", settings.model}, {"messages", native_messages(messages)},
                       {"tools", chat_tools},     {"stream", false},
                       {"think", false},          {"options", {{"num_ctx", 16384}}}};
    auto answer = post_json(*native_url, std::nullopt, body, options);
    if (!answer) return std::unexpected(answer.error());
    auto record =
        read_chat_reply(from_native_answer(*answer, history.is_array() ? history.size() : 0));
    if (!record) return std::unexpected(failed(record.error()));
    return std::move(*record);
  }

  json body = {{"model", settings.model},
               {"messages", std::move(messages)},
               {"tools", std::move(chat_tools)},
               {"stream", false}};
  if (settings.provider == provider_gemini) body["max_tokens"] = 32000;
  if (!settings.provider) body["options"] = {{"num_ctx", 16384}};
  auto answer = post_json(base + "/chat/completions", key, body, options);
  if (!answer) return std::unexpected(answer.error());
  auto record = read_chat_reply(*answer);
  if (!record) return std::unexpected(failed(record.error()));
  // Marks the reasoning with the server it came from, which passes_host_rule compares when a later
  // turn is built.
  if (host)
    for (auto& b : (*record)["content"])
      if (member(b, "type") == "reasoning_content") b["host"] = *host;
  return std::move(*record);
}

std::expected<json, AssistantError> send(const ProviderSettings& settings, std::string_view system,
                                         const json& tools, const json& history,
                                         const TurnOptions& options) {
  bool local = false;
  // An address that fails the check leaves `local` false; the single try then returns the same
  // failure from send_once.
  if (auto checked = check_base_url(settings.base_url)) local = loopback(*checked);
  const int attempts = local ? 3 : 1;
  // A copy, built once with the note at its end, so the third try doesn't carry the note twice. A
  // history that isn't an array becomes the note alone.
  json retry = history.is_array() ? history : json::array();
  retry.push_back({{"role", "user"}, {"content", std::string(retry_note)}});
  std::expected<json, AssistantError> last = std::unexpected(failed("request failed"));
  for (int i = 0; i < attempts; ++i) {
    last = send_once(settings, system, tools, i == 0 ? history : retry, options);
    if (last) return last;
    // Just the arguments error is worth asking again. Any other failure, such as a refused
    // connection, goes straight back to the caller.
    const AssistantError& e = last.error();
    if (e.kind != AssistantError::Kind::Failed || !is_tool_arguments_error(e.message)) return last;
    // Without this check a cancelled turn could still start another request.
    if (options.cancel && options.cancel->load()) return last;
  }
  // Reached when each try ended in an arguments error. A remote provider had one try and gets its
  // own error back; for a local model the sentence gives the number of tries and quotes the last
  // error.
  if (local)
    return std::unexpected(failed(fmt::format(
        "the local model wrote a tool call that wasn't valid JSON ({} tries), so nothing was "
        "changed. Try again, or choose a larger model in Settings › AI & Transcription. ({})",
        attempts, last.error().message)));
  return last;
}

}  // namespace qm_ai::assistant::compatible
