// The tools that are not edit commands, one row each in list order (the row type is
// qm/mcp/tools/tool_row.hpp), and the edit commands that have a step around their run. The tool
// list, the dispatcher and the tools' readers of a tool's facts all read these rows; a name with
// no tool row is an edit command.
#pragma once

#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_row.hpp"

namespace qm_mcp::dispatch {

// An edit command with work around its run.
struct EditRow {
  Required<std::string_view> name;
  Required<Step> step;
  // A call carrying this member runs with `marked_step` instead (none when null); the member
  // never reaches the edit command.
  std::string_view marker = {};
  Step marked_step = nullptr;
};

// Every row, in the tool list's order (after the edit commands).
std::span<const ToolRow> tool_rows();
// The row of that name; null for every other name.
const ToolRow* find_tool_row(std::string_view name);
// The row whose `family` begins the name, for a name with no row of its own; null when none.
const ToolRow* find_family_row(std::string_view name);
// The edit command's row; null for a command with no step and every other name.
const EditRow* find_edit_row(std::string_view name);
// The row's entry picked out of a listing it made (before the list's strict forms); null when
// the listing has none of that name.
nlohmann::json row_entry(const ToolRow& row, const nlohmann::json& listing);

}  // namespace qm_mcp::dispatch
