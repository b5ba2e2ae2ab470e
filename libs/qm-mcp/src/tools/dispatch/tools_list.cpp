/*
 * Builds the catalogue of tools, either whole or one entry at a time. Edit commands get their
 * entries from the command schemas, and the other tools bring theirs from their own modules. Both
 * paths run the same steps, edit_command_tools or module_tools and then the strict schema form, so
 * an entry fetched alone should match the one in the list. The whole list is built once and kept,
 * while a single entry is made anew on each call.
 */
#include "qm/mcp/tools/dispatch.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/mcp/tools/review.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "qm/mcp/tools/taste.hpp"
#include "tools/cloud/broll_tool.hpp"
#include "tools/cloud/generate_tools.hpp"
#include "tools/app_check/app_check.hpp"
#include "tools/brand/brand_tools.hpp"
#include "tools/caption_styles/caption_styles.hpp"
#include "tools/choose/choose.hpp"
#include "tools/colour/colour.hpp"
#include "tools/code/code_presets.hpp"
#include "tools/dispatch/door.hpp"
#include "tools/dispatch/main_tools.hpp"
#include "tools/dispatch/schema_forms.hpp"
#include "tools/effects/effects.hpp"
#include "tools/follow/follow.hpp"
#include "tools/storyboard/storyboard.hpp"
#include "tools/masks/masks.hpp"
#include "tools/screenshot/screenshot.hpp"
#include "tools/fonts/font_tools.hpp"
#include "tools/spec/spec_tools.hpp"
#include "tools/rive/rive_tools.hpp"
#include "tools/reference/reference.hpp"
#include "tools/mixing/mixing.hpp"
#include "tools/music/music.hpp"
#include "tools/presets/presets.hpp"
#include "tools/project_template/project_template.hpp"
#include "tools/library/library.hpp"
#include "tools/pass_card/pass_tools.hpp"
#include "tools/footage/footage.hpp"
#include "tools/watch/watch.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;

namespace {

// Every tool that is not an edit command, in list order, before the strict forms.
json module_tools() {
  // The order of these loops is the order in the list, and also decides which entry listed_tool
  // returns if two share a name.
  json tools = json::array();
  for (json& entry : main_tools()) tools.push_back(std::move(entry));
  for (json& entry : music::tool_defs()) tools.push_back(std::move(entry));
  for (json& entry : mixing::tool_defs()) tools.push_back(std::move(entry));
  for (json& entry : color::definitions()) tools.push_back(std::move(entry));
  for (json& entry : brand_kits::definitions()) tools.push_back(std::move(entry));
  tools.push_back(broll_tools::broll_generate_entry());
  for (json& entry : generate::tool_definitions()) tools.push_back(std::move(entry));
  for (json& entry : taste::tool_definitions()) tools.push_back(std::move(entry));
  for (json& entry : library::definitions()) tools.push_back(std::move(entry));
  for (json& entry : kiv_pass::tool_definitions()) tools.push_back(std::move(entry));
  for (json& entry : masks::tool_defs()) tools.push_back(std::move(entry));
  tools.push_back(follow::follow_track_definition());
  for (json& entry : storyboard::tool_defs()) tools.push_back(std::move(entry));
  for (json& entry : review::tool_definitions()) tools.push_back(std::move(entry));
  for (json& entry : presets::definitions()) tools.push_back(std::move(entry));
  for (json& entry : effects::tools()) tools.push_back(std::move(entry));
  for (json& entry : code::tools()) tools.push_back(std::move(entry));
  for (json& entry : spec::tools()) tools.push_back(std::move(entry));
  for (json& entry : project_template::definitions()) tools.push_back(std::move(entry));
  for (json& entry : choose::definitions()) tools.push_back(std::move(entry));
  for (json& entry : fonts::tool_definitions()) tools.push_back(std::move(entry));
  for (json& entry : app_check::definitions()) tools.push_back(std::move(entry));
  for (json& entry : caption_styles::tool_defs()) tools.push_back(std::move(entry));
  for (json& entry : reference::tool_definitions()) tools.push_back(std::move(entry));
  for (json& entry : rive::rive_tools()) tools.push_back(std::move(entry));
  for (json& entry : watch::definitions()) tools.push_back(std::move(entry));
  for (json& entry : footage::definitions()) tools.push_back(std::move(entry));
  for (json& entry : revision::tool_definitions()) tools.push_back(std::move(entry));
  for (json& entry : screenshot::definitions()) tools.push_back(std::move(entry));
  return tools;
}

// Edit commands come first and the module tools after them. The strict form is applied last, over
// both groups, and changes each "inputSchema" in place.
json build_tools_list() {
  json tools = edit_command_tools(qm_core::commands::command_schemas());
  for (json& entry : module_tools()) tools.push_back(std::move(entry));
  for (json& entry : tools) make_strict_object_schema(entry["inputSchema"]);
  json out = json::object();
  out["tools"] = std::move(tools);
  return out;
}

// The string test has to come before get_ref, which throws on a value of another kind.
bool named(const json& entry, std::string_view name) {
  if (!entry.is_object()) return false;
  auto it = entry.find("name");
  return it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == name;
}

}  // namespace

// Takes the schemas by value because it edits them and then moves them into the entries. The
// result has one entry per schema in the same order, which listed_tool relies on when it passes a
// single schema and takes element 0.
json edit_command_tools(std::vector<std::pair<std::string_view, json>> schemas) {
  json entries = json::array();
  for (auto& [name, schema] : schemas) {
    // Stands in when the schema has no description or one that is not a string.
    std::string text = "Quillmont edit command.";
    if (schema.is_object()) {
      if (auto it = schema.find("description"); it != schema.end() && it->is_string())
        text = it->get<std::string>();
      // The entry carries the name and text itself, so these two top-level keys are dropped from
      // the schema.
      schema.erase("$schema");
      schema.erase("title");
    }
    tidy_tool_schema(schema);
    // Gets the command name as well as the schema, since the name is not in the schema; it must
    // run before the schema is moved into the entry.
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
  // Built on the first call, with threads that arrive meanwhile waiting for it. Callers get a
  // copy, so changing the result leaves the kept list alone.
  static const json built = build_tools_list();
  return built;
}

// The entry the whole list would give, made alone: an edit command's schema comes from a
// generator of its own (as in the list), and the other tools' entries are cheap beside the
// edit commands' schemas. A command's name is looked up among the commands first, as the list
// puts them first.
json listed_tool(std::string_view name) {
  // Stays null when no tool has the name, and that null is what the caller gets.
  json entry = nullptr;
  const auto names = qm_core::commands::command_names();
  if (std::find(names.begin(), names.end(), name) != names.end()) {
    // The null pointer stands only for the type to describe; there is no CommandCall object behind
    // it.
    const auto& calls =
        qm_core::commands::describe(static_cast<const qm_core::commands::CommandCall*>(nullptr));
    for (const auto& alt : calls.alts)
      if (alt.name == name) {
        json schema;
        // Generates the schema of this one command, which spares the cost of generating those of
        // all the others.
        qm_core::rec::root_schema(*alt.ops, schema, qm_core::rec::SchemaOptions{});
        std::vector<std::pair<std::string_view, json>> one;
        one.emplace_back(name, std::move(schema));
        entry = std::move(edit_command_tools(std::move(one))[0]);
        break;
      }
  } else {
    // Builds all the module entries and keeps the first with this name. The array is a temporary
    // of this loop, so the match is moved out before the break.
    for (json& other : module_tools())
      if (named(other, name)) {
        entry = std::move(other);
        break;
      }
  }
  // The test keeps an unknown name null: indexing a null value with a key would turn it into an
  // object.
  if (entry.is_object()) make_strict_object_schema(entry["inputSchema"]);
  return entry;
}

}  // namespace qm_mcp::dispatch
