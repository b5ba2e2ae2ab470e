/*
 * Cuts the tool catalogue down to a short list and adds two generated entries, `tool_search` and
 * `tool_run`, through which the remaining tools can be found and called. The catalogue is passed
 * by value and edited in place: kept entries are moved into a new array, which then replaces the
 * old one. Each kept entry's input schema goes through `compact_choices`, which rewrites long
 * `oneOf` lists as bare names.
 */
#include "qm/mcp/tools/deferred.hpp"

#include "qm/mcp/tools/tool_row.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::deferred {

using nlohmann::json;

namespace {

// Agents see these before any search: the tools and the edit commands whose rows say so.
bool is_common(std::string_view name) {
  // A tool row settles the answer even when it says no; the edit table is asked only for names
  // without a tool row. A name in neither table is not common.
  if (const dispatch::ToolRow* row = dispatch::tool_row(name)) return row->common;
  const dispatch::EditRow* command = dispatch::edit_row(name);
  return command && command->common;
}

// A branch's choice name: its string "const", else the one string of a one-element "enum".
const std::string* choice_name(const json& branch) {
  // The result points into `branch`, so it is valid only while that branch is neither moved nor
  // destroyed. A "const" that isn't a string gives null at once, without trying "enum".
  if (!branch.is_object()) return nullptr;
  if (auto c = branch.find("const"); c != branch.end())
    return c->is_string() ? c->get_ptr<const std::string*>() : nullptr;
  if (auto e = branch.find("enum");
      e != branch.end() && e->is_array() && e->size() == 1 && (*e)[0].is_string())
    return (*e)[0].get_ptr<const std::string*>();
  return nullptr;
}

json search_entry() {
  json props = json::object();
  props["query"] = {
      {"type", "string"},
      {"description", "What you want to do, e.g. \"caption style\" or \"blur background\"."}};
  props["names"] = {{"type", "array"},
                    {"items", {{"type", "string"}}},
                    {"description", "Exact tool names, to read their arguments."}};
  props["limit"] = {{"type", "integer"},
                    {"description", "How many matches (default 6, at most 20)."}};
  return tools::tool_entry(
      "tool_search",
      "Finds Quillmont tools that aren't loaded yet (only the common ones are): changing a clip "
      "(clip_modify: colour, position, size, opacity, text, crop, blend…), captions and their "
      "styles, shapes, icons, emoji, stickers, masks, tracking, grading, sound and voice, fonts, "
      "effects, transitions, shorts, markers, multicam, stabilize and more. `query`: a few words "
      "of what you want to do; returns the best matches with their arguments. `names`: exact "
      "tool names, to read their arguments. Then call one with tool_run (or by its name). The "
      "tools listed show their choices by name only (recipes, easings, properties); `names` "
      "gives a tool's full schema with what each choice means.",
      {{"type", "object"}, {"properties", std::move(props)}});
}

json run_entry() {
  return tools::tool_entry(
      "tool_run",
      "Calls any Quillmont tool by name, with its arguments (find it and its arguments with "
      "tool_search). The same as calling the tool itself.",
      {{"type", "object"},
       {"properties", {{"name", {{"type", "string"}}}, {"arguments", {{"type", "object"}}}}},
       {"required", json::array({"name"})}});
}

}  // namespace

// Works from the inside out: children are compacted before the node's own `oneOf`, so choices
// nested in a branch that is kept are already short.
void compact_choices(json& schema) {
  if (schema.is_array()) {
    for (json& e : schema) compact_choices(e);
    return;
  }
  if (!schema.is_object()) return;
  for (auto& [key, value] : schema.items()) compact_choices(value);
  auto one_of = schema.find("oneOf");
  if (one_of == schema.end() || !one_of->is_array()) return;
  json names = json::array();
  bool all_named = true;
  for (const json& branch : *one_of) {
    if (const std::string* n = choice_name(branch))
      names.push_back(*n);
    else
      all_named = false;
  }
  // Up to three named choices stay as they are, descriptions included. With four or more, the
  // names fold into one enum and what was written beside each name is dropped.
  if (names.size() <= 3) return;
  json choices = {{"type", "string"}, {"enum", names}};
  // With every branch named, say five "const" strings, the `oneOf` gives way to a plain string
  // enum of five. Erasing it invalidates `one_of`, hence the return.
  if (all_named) {
    schema.erase("oneOf");
    schema["type"] = "string";
    schema["enum"] = std::move(names);
    return;
  }
  // With mixed branches, the enum comes first and the unnamed ones follow in their old order: five
  // names and one object become a `oneOf` of two.
  json rest = json::array({std::move(choices)});
  for (json& branch : *one_of)
    if (!choice_name(branch)) rest.push_back(std::move(branch));
  *one_of = std::move(rest);
}

json list_tools(json catalogue) {
  auto tools = catalogue.find("tools");
  // Without a "tools" array the catalogue goes back untouched, and the two extra entries are not
  // added.
  if (tools == catalogue.end() || !tools->is_array()) return catalogue;
  json kept = json::array();
  for (json& entry : *tools) {
    const std::string name = tools::text_or_empty(entry, "name");
    if (!is_common(name)) continue;
    if (auto schema = entry.find("inputSchema"); schema != entry.end()) compact_choices(*schema);
    kept.push_back(std::move(entry));
  }
  kept.push_back(search_entry());
  kept.push_back(run_entry());
  *tools = std::move(kept);
  return catalogue;
}

}  // namespace qm_mcp::deferred
