/*
 * Sorts tools by name, once into a category text and once into how a script may call them. The
 * table of tool rows decides first; names without a row fall back on their prefix or on being an
 * edit command.
 */
#include "qm/mcp/tools/revision.hpp"

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/tool_row.hpp"

namespace qm_mcp::revision {

namespace {

// The record tools' family: a name of it that no row has is still a recording's to refuse.
bool starts_record(std::string_view name) {
  return name.size() >= 7 && name.starts_with("record_");
}

}  // namespace

std::string_view tool_category(std::string_view name) {
  if (const dispatch::ToolRow* row = dispatch::tool_row(name)) {
    switch (row->category) {
      case dispatch::Category::read:
        return "read";
      case dispatch::Category::export_file:
        return "export";
      case dispatch::Category::record:
        return "record";
      case dispatch::Category::edit:
        return "edit";
    }
  }
  if (starts_record(name)) return "record";
  return "edit";
}

ScriptClass script_class(std::string_view name, const nlohmann::json& args) {
  if (const dispatch::ToolRow* row = dispatch::tool_row(name)) {
    // Asked before the row's fixed class, because the same tool can cost credits with some
    // arguments and not with others.
    if (row->spends_credits && row->spends_credits(args)) return ScriptClass::SpendsCredits;
    return row->script;
  }
  if (!starts_record(name) && dispatch::is_edit_command(name)) return ScriptClass::Anywhere;
  // A name that is neither in the table nor an edit command gets the narrow class, and so does an
  // unlisted record_ name.
  return ScriptClass::DirectOnly;
}

}  // namespace qm_mcp::revision
