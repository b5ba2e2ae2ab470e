/*
 * Turns a tool name and its JSON arguments into the short English line that tells what a call did.
 * describe_tool_call asks the tool's row, or the edit row when there is no tool row, for a line
 * made from the arguments, and falls back to tool_activity_label: the row's fixed label, else the
 * name with spaces. The line_of_ functions each build one such line and return none when the
 * argument they need is missing or blank, so their caller can fall back. Nothing here keeps state.
 */
#include "qm/mcp/tools/call_labels.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/text/utf8.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "qm/mcp/tools/tool_row.hpp"
#include "tools/json_access.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::activity {

using nlohmann::json;
using namespace std::string_view_literals;

namespace {

// The first character in upper case (it may become several), the rest unchanged.
std::string first_upper(std::string_view text) {
  if (text.empty()) return {};
  std::size_t at = 0;
  // Moves `at` past one whole character, so the cut never splits its bytes: in "éa" the first
  // character takes two bytes and the rest starts at "a".
  qm_core::text::utf8::next(text, at);
  return text::upper(text.substr(0, at)) + std::string(text.substr(at));
}

// A string argument that is not blank, trimmed.
std::optional<std::string> text_arg(const json& args, std::string_view key) {
  const std::string* s = tools::text_member(args, key);
  if (!s) return std::nullopt;
  std::string t = text::trim(*s);
  if (t.empty()) return std::nullopt;
  return t;
}

std::string readable_lower(std::string_view id) { return text::lower(readable_tool_name(id)); }

// The built-in music catalogue's title for an id.
std::optional<std::string> builtin_music_title(std::string_view id) {
  const auto* row = qm_engine::assets::builtin_sound_by_name(id);
  if (!row) return std::nullopt;
  return row->title;
}

}  // namespace

// The name is compared in lower case, so "Cursor" and "cursor-x" both give "Cursor". The Claude
// Code tests must come before the wider "claude" prefix, which would also match them. An unknown
// client keeps its own spelling, trimmed and cut to 40 characters.
std::string client_label(std::string_view name) {
  const std::string trimmed = text::trim(name);
  const std::string lowered = text::lower(trimmed);
  if (lowered.empty()) return "Agent";
  if (lowered.starts_with("codex")) return "Codex";
  if (lowered == "claude-code" || lowered.starts_with("claude code")) return "Claude Code";
  if (lowered.starts_with("claude")) return "Claude";
  if (lowered.starts_with("cursor")) return "Cursor";
  if (lowered.starts_with("gemini")) return "Gemini";
  return text::first_chars(trimmed, 40);
}

// "add_text_clip" becomes "Add text clip"; only the first letter is raised.
std::string readable_tool_name(std::string_view name) {
  std::string spaced(name);
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  return first_upper(spaced);
}

std::string tool_activity_label(std::string_view tool) {
  // A tool row with an empty label goes straight to the readable name: the edit rows are looked up
  // only when no tool row has this name.
  if (const dispatch::ToolRow* row = dispatch::tool_row(tool)) {
    if (!row->label.empty()) return std::string(row->label);
  } else if (const dispatch::EditRow* command = dispatch::edit_row(tool)) {
    if (!command->label.empty()) return std::string(command->label);
  }
  return readable_tool_name(tool);
}

std::string quote_first_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool more = false;
  for (char32_t c : text::chars(text)) {
    if (qm_core::text::utf8::is_white_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no promised content, so it is cleared before the next word is
      // gathered. Runs of white space add no empty words.
      word.clear();
    } else {
      qm_core::text::utf8::append(word, c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  // Five words are quoted whole; a sixth cuts the list to five and adds the ellipsis.
  if (words.size() > 5) {
    more = true;
    words.resize(5);
  }
  std::string out = "“";
  for (std::size_t i = 0; i < words.size(); ++i) out += (i ? " " : "") + words[i];
  if (more) out += "…";
  return out + "”";
}

// Keeps what stands between the first "//" and the next slash, a port included. An address without
// "//" is read from its start, so "host/a" gives "host".
std::string fetch_host(std::string_view url) {
  std::string_view rest = url;
  if (const auto at = rest.find("//"); at != std::string_view::npos) {
    rest.remove_prefix(at + 2);
    rest = rest.substr(0, rest.find("//"));
  }
  return std::string(rest.substr(0, rest.find('/')));
}

std::optional<std::string> line_from_label(const json& args) {
  if (auto label = text_arg(args, "label")) return first_upper(*label);
  return std::nullopt;
}

std::optional<std::string> line_of_music_added(const json& args) {
  // An id that is not in the built-in catalogue gives none, as a missing id does.
  if (auto id = text_arg(args, "id"))
    if (auto title = builtin_music_title(*id)) return "Added music: " + *title;
  return std::nullopt;
}

std::optional<std::string> line_of_fetch(const json& args) {
  if (auto url = text_arg(args, "url")) return "Fetched media from " + fetch_host(*url);
  return std::nullopt;
}

std::optional<std::string> line_of_sound(const json& args) {
  // A preset wins when both are given; the prompt is read only without one.
  if (auto preset = text_arg(args, "preset"))
    return "Added a " + readable_lower(*preset) + " sound";
  if (auto prompt = text_arg(args, "prompt"))
    return "Generated a sound: " + quote_first_words(*prompt);
  return std::nullopt;
}

std::optional<std::string> line_of_generated_music(const json& args) {
  if (auto prompt = text_arg(args, "prompt"))
    return "Generated music: " + quote_first_words(*prompt);
  return std::nullopt;
}

std::optional<std::string> line_of_recipe(const json& args) {
  if (auto recipe = text_arg(args, "recipe"))
    return "Added the " + readable_lower(*recipe) + " shot";
  return std::nullopt;
}

std::optional<std::string> line_of_caption(const json& args) {
  if (auto t = text_arg(args, "text")) return "Added a caption " + quote_first_words(*t);
  return std::nullopt;
}

std::optional<std::string> line_of_text(const json& args) {
  if (auto t = text_arg(args, "text")) return "Added text " + quote_first_words(*t);
  return std::nullopt;
}

std::string describe_tool_call(std::string_view tool, const json& args) {
  if (const dispatch::ToolRow* row = dispatch::tool_row(tool)) {
    // The describe function may be unset, and may return none for these arguments; both end at the
    // fixed label.
    if (row->describe)
      if (auto line = row->describe(args)) return std::move(*line);
    return tool_activity_label(tool);
  }
  if (const dispatch::EditRow* command = dispatch::edit_row(tool); command && command->describe)
    if (auto line = command->describe(args)) return std::move(*line);
  return tool_activity_label(tool);
}

}  // namespace qm_mcp::activity
