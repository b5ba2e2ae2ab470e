/*
 * Prepares an assistant turn for one of two kinds of model connection and hands it to
 * run_assistant_turn. Both paths gather project notes and sometimes the timeline as blocks ahead
 * of the person's text, choose a system prompt, and wrap the client as the loop's model call. The
 * portable path also keeps a changing list of loaded tools: its tool runner grows the list through
 * searches and follow-up tools, and its model call reads the same list at each request. That call
 * also retries once with a shortened history when the model's context overflows. The hosted path
 * sends one fixed tool list throughout.
 */
#include "qm/mcp/assistant/turn_setup.hpp"

#include <algorithm>
#include <ranges>
#include <vector>

#include <fmt/format.h>

#include "qm/mcp/assistant/prompts.hpp"
#include "qm/mcp/assistant/tool_match.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "qm/mcp/tools/tool_row.hpp"
#include "tools/dispatch/tool_rows.hpp"
#include "qm/ai/assistant.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_mcp::assistant {

using nlohmann::json;

namespace {

constexpr std::string_view notes_heading = "## Keep in mind for this project\n";
// Compared with the notes tool's answer, so a project without notes adds no block.
constexpr std::string_view no_notes = "No notes yet.";
constexpr std::string_view portable_closing =
    "\nTools are local to Quillmont. No provider-side web search is enabled for this connection. "
    "Only claim actions "
    "you actually performed. If your model cannot call tools, say so instead of pretending to "
    "edit.";
// Limit checked when a search adds tools; going over it drops the tools that earlier calls had
// brought in.
constexpr std::size_t most_loaded = 120;

json error_result(std::string_view text) {
  return json{{"content", json::array({{{"type", "text"}, {"text", text}}})}, {"isError", true}};
}

// Gives an empty string for anything that isn't an object with a string name, so callers can
// compare names without checking the shape.
std::string name_of(const json& tool) {
  const auto n = tool.is_object() ? tool.find("name") : tool.end();
  return tool.is_object() && n != tool.end() && n->is_string() ? n->get<std::string>()
                                                               : std::string();
}

bool holds(const json& list, std::string_view name) {
  return std::ranges::any_of(list, [&](const json& t) { return name_of(t) == name; });
}

// Tool results also travel under the user role, so the role alone doesn't show who spoke. One
// tool_result block is enough to rule a message out, even when the loop has added a text hint
// beside it.
bool is_persons_message(const json& m) {
  if (!m.is_object() || m.value("role", json()) != "user") return false;
  const auto c = m.find("content");
  if (c == m.end()) return false;
  if (c->is_string()) return true;
  if (!c->is_array()) return false;
  return std::ranges::none_of(
      *c, [](const json& b) { return b.is_object() && b.value("type", json()) == "tool_result"; });
}

}  // namespace

// Rebuilds the value recursively, so pictures nested inside a tool result's content are found too.
// An image object is swapped whole and its own fields are not visited.
json replace_pictures(const json& value, const json& placeholder) {
  if (value.is_object()) {
    if (const auto t = value.find("type"); t != value.end() && t->is_string() && *t == "image")
      return placeholder;
    json out = json::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      out[it.key()] = replace_pictures(it.value(), placeholder);
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const auto& v : value) out.push_back(replace_pictures(v, placeholder));
    return out;
  }
  return value;
}

json strip_pictures_to_fit(const json& value) {
  return replace_pictures(value, json{{"type", "text"}, {"text", left_out_picture_text}});
}

// Keeps pictures in the message at index kept and strips the others; an index past the end strips
// them all. Anything but an array gives an empty list.
json leave_out_old_pictures(const json& messages, std::size_t kept) {
  json out = json::array();
  if (messages.is_array())
    for (std::size_t k = 0; k < messages.size(); ++k)
      out.push_back(k == kept ? messages[k] : strip_pictures_to_fit(messages[k]));
  return out;
}

// Recognises an overflow by its wording and reads the sizes by position: the first number is what
// the request needs, the second what the model has. "9000 tokens exceeds the available context
// size of 8192" gives needed 9000 and available 8192. Numbers that aren't there leave their fields
// at the default.
std::optional<Overflow> context_overflow(std::string_view error_text) {
  if (error_text.find("exceeds the available context size") == std::string_view::npos)
    return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::size_t i = 0; i < error_text.size();) {
    if (error_text[i] < '0' || error_text[i] > '9') {
      ++i;
      continue;
    }
    // A run too large for 64 bits is no size.
    std::uint64_t n = 0;
    bool fits = true;
    while (i < error_text.size() && error_text[i] >= '0' && error_text[i] <= '9') {
      const auto digit = static_cast<std::uint64_t>(error_text[i] - '0');
      // Tests before multiplying, so n never wraps: 18446744073709551615 still fits, while the
      // same number ending in 6 doesn't. The remaining digits are still consumed, so the tail
      // isn't read as another number.
      if (n > (UINT64_MAX - digit) / 10)
        fits = false;
      else
        n = n * 10 + digit;
      ++i;
    }
    if (fits) numbers.push_back(n);
  }
  Overflow o;
  if (!numbers.empty()) o.needed = numbers[0];
  if (numbers.size() > 1) o.available = numbers[1];
  return o;
}

// Looks for a text block that matches exactly. Messages whose content is a plain string are passed
// over, since context such as notes is added as blocks.
bool history_has_user_text(const json& conversation, std::string_view text) {
  if (!conversation.is_array()) return false;
  for (const auto& m : conversation) {
    if (!m.is_object() || m.value("role", json()) != "user") continue;
    const auto c = m.find("content");
    if (c == m.end() || !c->is_array()) continue;
    for (const auto& b : *c)
      if (b.is_object() && b.contains("text") && b.at("text").is_string() &&
          b.at("text").get_ref<const std::string&>() == text)
        return true;
  }
  return false;
}

// Unchanged notes are sent once per conversation: the heading and text together are looked up in
// the history, and only a new or edited version gives a block.
std::optional<json> notes_block(const json& conversation, const ToolRunner& run_tool) {
  const json result = run_tool(tool_names::notes_get, json::object());
  const auto at = json::json_pointer("/content/0/text");
  std::string notes;
  if (result.is_object() && result.contains(at) && result.at(at).is_string())
    notes = std::string(
        qm_core::text::utf8::trim_white_space(result.at(at).get_ref<const std::string&>()));
  if (notes.empty() || notes == no_notes) return std::nullopt;
  std::string text = std::string(notes_heading) + notes;
  if (history_has_user_text(conversation, text)) return std::nullopt;
  return json{{"type", "text"}, {"text", std::move(text)}};
}

// Keeps a reference to tools, which must outlive the runner. Searches are answered here from the
// full list; other calls go to inner, but only for tools already loaded.
ToolRunner portable_tool_runner(PortableTools& tools, ToolRunner inner) {
  return [&tools, inner = std::move(inner)](std::string_view name, const json& arguments) -> json {
    if (name != "tool_search") {
      // The refusal is an ordinary error result, so the model can read it, search for the tool and
      // call it again.
      if (!holds(tools.loaded, name))
        return error_result("Tool is not available. Use tool_search to find it first.");
      json result = inner(name, arguments);
      const dispatch::ToolRow* row = dispatch::find_tool_row(name);
      // Some tools name likely next ones, separated by spaces: "a b" loads a and b, which spares
      // the model a search.
      if (row && !row->assistant.leads_to.empty()) {
        std::vector<std::string> next;
        for (const auto word : std::views::split(row->assistant.leads_to, ' '))
          next.emplace_back(word.begin(), word.end());
        // Before the search tool, which stays last.
        json search = tools.loaded.back();
        // Has to be tested, because a search appends its finds at the end and can leave
        // tool_search in the middle.
        const bool search_last = name_of(search) == "tool_search";
        if (search_last) tools.loaded.erase(tools.loaded.end() - 1);
        load_tools_by_name(tools.loaded, tools.full, next);
        if (search_last) tools.loaded.push_back(std::move(search));
      }
      return result;
    }
    const std::string query =
        arguments.is_object() && arguments.contains("query") && arguments.at("query").is_string()
            ? arguments.at("query").get<std::string>()
            : std::string();
    const json found = search_tools(tools.full, query);
    // The sum counts finds that are already loaded, so 115 loaded and 6 found is 121 and triggers
    // the cut. What remains is the base set and tool_search, and the finds are added again below.
    if (found.size() + tools.loaded.size() > most_loaded) {
      json kept = json::array();
      for (auto& t : tools.loaded) {
        const std::string n = name_of(t);
        if (n == "tool_search" || std::ranges::find(tools.base, n) != tools.base.end())
          kept.push_back(std::move(t));
      }
      tools.loaded = std::move(kept);
    }
    for (const auto& t : found)
      if (!holds(tools.loaded, name_of(t))) tools.loaded.push_back(t);
    // The model sees the finds as text now and can call them from the next request on, which sends
    // the grown list.
    return json{{"content", json::array({{{"type", "text"}, {"text", found.dump()}}})}};
  };
}

// Also refers to the shared tools, so each send offers what is loaded at that moment. The
// conversation itself is never shortened: the cut is a copy for one request, and the next step
// tries the full history first.
ModelCall portable_model_call(const PortableTools& tools, std::string system, CompatibleSend send) {
  return [&tools, system = std::move(system),
          send = std::move(send)](const json& messages) -> std::expected<json, std::string> {
    auto first = send(system, tools.loaded, messages);
    if (first) return first;
    if (!context_overflow(first.error())) return first;
    std::size_t from = 0;
    // Walks back to the person's latest message. Starting at a tool result instead would separate
    // it from the call it answers. With no such message the cut starts at 0 and only loses
    // pictures.
    for (std::size_t k = messages.size(); k-- > 0;)
      if (is_persons_message(messages[k])) {
        from = k;
        break;
      }
    json cut = json::array();
    for (std::size_t k = from; k < messages.size(); ++k) cut.push_back(messages[k]);
    // The last message keeps its pictures, as it may hold the one the model has just asked to see.
    cut = leave_out_old_pictures(cut, cut.size() - 1);
    auto second = send(system, tools.loaded, cut);
    if (second) return second;
    // Sizes are quoted only when the second error gave them; otherwise the client's own text is
    // passed on.
    if (const auto o = context_overflow(second.error()); o && o->available != 0)
      return std::unexpected(
          fmt::format("This model reads only {} tokens at a time, and this request needs about {}. "
                      "Raise the model's context "
                      "length to 32k or more (Ollama: Settings › Context length; LM Studio: the "
                      "model's Context Length), pick a "
                      "larger model, or start a new chat.",
                      o->available, o->needed));
    return second;
  };
}

// The tools live in this function's frame while the runner and the model call refer to them; that
// holds because run_assistant_turn finishes before this returns.
std::expected<AssistantRun, std::string> prepare_portable_turn(
    const PortableConnection& connection, json& conversation, std::string_view text,
    const json& blocks, bool frames_allowed, const TurnCallbacks& callbacks) {
  PortableTools tools = portable_tools(frames_allowed, connection.local_server, conversation, text);
  std::optional<std::string> timeline;
  if (connection.local_server) timeline = timeline_context(conversation, callbacks.run_tool);
  json content = blocks.is_array() ? blocks : json::array();
  // Uses the caller's runner, not the wrapped one, which would refuse a tool that isn't loaded.
  if (auto notes = notes_block(conversation, callbacks.run_tool))
    content.push_back(std::move(*notes));
  if (timeline) content.push_back(json{{"type", "text"}, {"text", *timeline}});

  std::string system = connection.local_server ? std::string(lite_prompt()) : full_prompt();
  // The prompt must use the name that portable_tool_runner answers to, and the loop counts that
  // name as reading, so searches don't add to the changes.
  system = replace_all(std::move(system), "tool_search_tool_bm25", "tool_search") +
           std::string(portable_closing);

  TurnCallbacks wrapped = callbacks;
  wrapped.run_tool = portable_tool_runner(tools, callbacks.run_tool);
  // Settings are copied into the sender, while cancel stays a pointer that must remain valid for
  // the whole turn.
  const auto settings = connection.settings;
  const auto* cancel = connection.cancel;
  CompatibleSend send = [settings, cancel](
                            std::string_view sys, const json& offered,
                            const json& messages) -> std::expected<json, std::string> {
    qm_ai::assistant::compatible::TurnOptions options;
    options.cancel = cancel;
    auto reply = qm_ai::assistant::compatible::send(settings, sys, offered, messages, options);
    if (!reply) return std::unexpected(reply.error().text());
    return std::move(*reply);
  };
  return run_assistant_turn(conversation, text, content, frames_allowed, wrapped,
                            portable_model_call(tools, std::move(system), std::move(send)));
}

namespace {

// The hosted model as the loop calls it: one Messages API request with the turn's model, effort,
// system text and tools; a client failure answers its display text.
ModelCall ask_hosted_model(const HostedConnection& connection, std::string system, json tools) {
  // Everything is captured by value, so the call doesn't depend on the connection object
  // afterwards.
  return [model = connection.model, effort = connection.effort, system = std::move(system),
          tools = std::move(tools),
          cancel = connection.cancel](const json& messages) -> std::expected<json, std::string> {
    qm_ai::assistant::ChatRequest request{model, effort, system, tools, messages};
    qm_ai::assistant::SendOptions options;
    options.cancel = cancel;
    auto reply = qm_ai::assistant::send_messages(request, options);
    if (!reply) return std::unexpected(reply.error().text());
    return std::move(*reply);
  };
}

}  // namespace

std::expected<AssistantRun, std::string> prepare_hosted_turn(
    const HostedConnection& connection, json& conversation, std::string_view text,
    const json& blocks, bool frames_allowed, const TurnCallbacks& callbacks) {
  const bool lite = is_lite_model(connection.model);
  // The reverse of the portable swap: here the prompt has to name the search tool that the
  // Messages API runs itself. The loop runs only blocks of type tool_use, so such searches don't
  // reach run_tool.
  const std::string system =
      lite ? replace_all(std::string(lite_prompt()), "tool_search", "tool_search_tool_bm25")
           : full_prompt();
  const json tools = assistant_tools(frames_allowed, lite);
  json content = blocks.is_array() ? blocks : json::array();
  if (auto notes = notes_block(conversation, callbacks.run_tool))
    content.push_back(std::move(*notes));
  // Lite models get the timeline up front, as local servers do on the portable path.
  if (lite)
    if (auto timeline = timeline_context(conversation, callbacks.run_tool))
      content.push_back(json{{"type", "text"}, {"text", *timeline}});

  // The callbacks go through unwrapped, because the tool list doesn't change during a hosted turn.
  return run_assistant_turn(conversation, text, content, frames_allowed, callbacks,
                            ask_hosted_model(connection, system, tools));
}

}  // namespace qm_mcp::assistant
