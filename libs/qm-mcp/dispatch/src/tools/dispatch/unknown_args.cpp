#include "tools/dispatch/unknown_args.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/dispatch.hpp"
#include "tools/dispatch/door.hpp"
#include "tools/dispatch/edit_prepass.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;

std::size_t edit_distance(std::string_view a, std::string_view b) {
  const std::size_t w = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * w);
  for (std::size_t i = 0; i <= a.size(); ++i) d[i * w] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t best =
          std::min({d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1, d[(i - 1) * w + j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        best = std::min(best, d[(i - 2) * w + j - 2] + 1);
      d[i * w + j] = best;
    }
  return d[a.size() * w + b.size()];
}

namespace {

void collect_names(const json& schema, const json& defs, std::set<std::string>& out, int depth) {
  if (!schema.is_object() || depth > 8) return;
  if (auto props = schema.find("properties"); props != schema.end() && props->is_object())
    for (const auto& [key, value] : props->items()) out.insert(key);
  for (const char* branch : {"oneOf", "anyOf", "allOf"})
    if (auto it = schema.find(branch); it != schema.end() && it->is_array())
      for (const json& sub : *it) collect_names(sub, defs, out, depth + 1);
  if (auto ref = schema.find("$ref"); ref != schema.end() && ref->is_string()) {
    const std::string& text = ref->get_ref<const std::string&>();
    if (text.starts_with("#/$defs/") && defs.is_object())
      if (auto def = defs.find(text.substr(8)); def != defs.end())
        collect_names(*def, defs, out, depth + 1);
  }
}

// The names a tool's entry offers, or none for no entry.
std::optional<std::set<std::string>> names_in_entry(const json& entry) {
  const json schema = entry.is_object() ? entry.value("inputSchema", json::object()) : json();
  // A schema that lets any key through names none that could be wrong.
  const json any = schema.is_object() ? schema.value("additionalProperties", json(false)) : json();
  const bool open = any.is_object() || any == json(true);
  if (schema.is_object() && !open) return schema_argument_names(schema);
  return std::nullopt;
}

// The names learnt so far, by tool. Entries are only added, so a pointer to one stays good.
struct KnownNames {
  std::mutex lock;
  std::map<std::string, std::optional<std::set<std::string>>, std::less<>> names;
};
KnownNames& known_names() {
  static KnownNames known;
  return known;
}

// The names one tool's schema offers, or none for a name that is no tool: learnt from the whole
// list beside the first calls (`learn_argument_names`), else read from the tool's own entry the
// first time it is asked for (it depends on no host), so a call doesn't build the whole list.
// Nothing is built under the lock, so a call never waits for the names of another tool.
const std::set<std::string>* names_of_tool(std::string_view tool) {
  KnownNames& known = known_names();
  {
    const std::lock_guard guard(known.lock);
    if (auto it = known.names.find(tool); it != known.names.end())
      return it->second ? &*it->second : nullptr;
  }
  auto names = names_in_entry(listed_tool(tool));
  const std::lock_guard guard(known.lock);
  auto it = known.names.emplace(std::string(tool), std::move(names)).first;
  return it->second ? &*it->second : nullptr;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

void learn_argument_names(const std::stop_token& stop) {
  if (stop.stop_requested()) return;
  const json list = listed_tools();
  const auto it = list.find("tools");
  if (it == list.end() || !it->is_array()) return;
  for (const json& entry : *it) {
    if (stop.stop_requested()) return;
    const auto name = entry.find("name");
    if (name == entry.end() || !name->is_string()) continue;
    auto names = names_in_entry(entry);
    KnownNames& known = known_names();
    const std::lock_guard guard(known.lock);
    known.names.emplace(name->get<std::string>(), std::move(names));
  }
}

std::set<std::string> schema_argument_names(const json& input_schema) {
  std::set<std::string> out;
  const json defs =
      input_schema.is_object() ? input_schema.value("$defs", json::object()) : json::object();
  collect_names(input_schema, defs, out, 0);
  return out;
}

std::optional<std::string> nearest_argument(std::string_view key,
                                            const std::set<std::string>& known) {
  if (known.empty()) return std::nullopt;
  const std::string lower = ascii_lower(key);
  if (known.contains(lower)) return lower;
  // The other spelling of the same word.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> spellings{
      {{"colour", "color"}, {"centre", "center"}, {"grey", "gray"}}};
  for (const auto& [from, to] : spellings) {
    for (const auto& [a, b] : {std::pair{from, to}, std::pair{to, from}}) {
      const std::string other = replaced(lower, a, b);
      if (other != lower && known.contains(other)) return other;
    }
  }
  // A part of the box that the tool takes as one record.
  static constexpr std::array<std::string_view, 12> box_parts{
      "x", "y", "w", "h", "width", "height", "left", "top", "right", "bottom", "position", "size"};
  if (std::find(box_parts.begin(), box_parts.end(), lower) != box_parts.end())
    for (std::string_view box : {"rect", "box", "frame"})
      if (known.contains(std::string(box))) return std::string(box);
  // Else the closest name, when only a slip away.
  std::optional<std::string> best;
  std::size_t best_distance = 0;
  for (const std::string& name : known) {
    const std::size_t d = edit_distance(lower, name);
    if (!best || d < best_distance) {
      best = name;
      best_distance = d;
    }
  }
  const std::size_t allowed = std::max<std::size_t>(1, std::min<std::size_t>(3, lower.size() / 3));
  if (best && best_distance <= allowed) return best;
  return std::nullopt;
}

std::vector<std::string> unknown_arguments(std::string_view tool, const json& arguments) {
  std::vector<std::string> out;
  if (!arguments.is_object() || arguments.empty()) return out;
  // A tool that takes no arguments (an empty set) is warned about any it is given.
  const std::set<std::string>* names = names_of_tool(tool);
  if (!names) return out;
  for (const auto& [key, value] : arguments.items()) {
    if (key.starts_with("_") || key == "expected_revision") continue;
    if (!names->contains(key)) out.push_back(key);
  }
  return out;
}

std::string unknown_arguments_note(std::string_view tool, const std::vector<std::string>& keys) {
  if (keys.empty()) return {};
  static const std::set<std::string> none;
  const std::set<std::string>* names = names_of_tool(tool);
  const std::set<std::string>& known = names ? *names : none;
  std::string parts;
  for (const std::string& key : keys) {
    if (!parts.empty()) parts += ", ";
    if (auto near = nearest_argument(key, known))
      parts += fmt::format("\"{}\" (did you mean \"{}\"?)", key, *near);
    else
      parts += fmt::format("\"{}\"", key);
  }
  return fmt::format("Warning: {} doesn't take {} {}, so {} ignored.", tool,
                     keys.size() == 1 ? "the argument" : "the arguments", parts,
                     keys.size() == 1 ? "it was" : "they were");
}

void add_unknown_arguments_note(json& result, std::string_view tool,
                                const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  append_text_block(result, unknown_arguments_note(tool, keys));
}

}  // namespace qm_mcp::dispatch
