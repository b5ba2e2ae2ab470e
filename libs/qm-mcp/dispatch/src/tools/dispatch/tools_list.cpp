#include "qm/mcp/tools/dispatch.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "tools/caption_styles/caption_styles.hpp"
#include "tools/dispatch/door.hpp"
#include "tools/dispatch/schema_forms.hpp"
#include "tools/dispatch/tool_rows.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;

namespace {

// Every tool that is not an edit command, in list order, before the strict forms. A listing a
// module makes for several rows is made once.
json row_tools() {
  std::vector<std::pair<json (*)(), json>> made;
  json tools = json::array();
  for (const ToolRow& row : tool_rows()) {
    auto it = std::find_if(made.begin(), made.end(),
                           [&](const auto& m) { return m.first == row.listing; });
    if (it == made.end()) it = made.emplace(made.end(), row.listing, row.listing());
    if (json entry = row_entry(row, it->second); entry.is_object())
      tools.push_back(std::move(entry));
  }
  return tools;
}

json build_tools_list() {
  json tools = edit_command_tools(qm_core::commands::command_schemas());
  for (json& entry : row_tools()) tools.push_back(std::move(entry));
  for (json& entry : tools) make_strict_object_schema(entry["inputSchema"]);
  json out = json::object();
  out["tools"] = std::move(tools);
  return out;
}

}  // namespace

json edit_command_tools(std::vector<std::pair<std::string_view, json>> schemas) {
  json entries = json::array();
  for (auto& [name, schema] : schemas) {
    std::string text = "Quillmont edit command.";
    if (schema.is_object()) {
      if (auto it = schema.find("description"); it != schema.end() && it->is_string())
        text = it->get<std::string>();
      schema.erase("$schema");
      schema.erase("title");
    }
    tidy_tool_schema(schema);
    caption_styles::add_style_arguments(name, schema);
    entries.push_back(tools::tool_entry(
        std::string(name),
        text +
            " (Edit command; undoable. Times are microseconds; positions and sizes are 0\u20131 of "
            "the canvas.)",
        std::move(schema)));
  }
  return entries;
}

// The list depends on no host, setting or file.
json listed_tools() {
  static const json built = build_tools_list();
  return built;
}

// The entry the whole list would give, made alone: an edit command's schema comes from a
// generator of its own (as in the list), and another tool's from its row's listing. A name is
// looked up among the commands first, as the list puts them first.
json listed_tool(std::string_view name) {
  json entry = nullptr;
  const auto names = qm_core::commands::command_names();
  if (std::find(names.begin(), names.end(), name) != names.end()) {
    const auto& calls =
        qm_core::commands::describe(static_cast<const qm_core::commands::CommandCall*>(nullptr));
    for (const auto& alt : calls.alts)
      if (alt.name == name) {
        json schema;
        qm_core::rec::root_schema(*alt.ops, schema, qm_core::rec::SchemaOptions{});
        std::vector<std::pair<std::string_view, json>> one;
        one.emplace_back(name, std::move(schema));
        entry = std::move(edit_command_tools(std::move(one))[0]);
        break;
      }
  } else if (const ToolRow* row = find_tool_row(name)) {
    entry = row_entry(*row, row->listing());
  }
  if (entry.is_object()) make_strict_object_schema(entry["inputSchema"]);
  return entry;
}

}  // namespace qm_mcp::dispatch
