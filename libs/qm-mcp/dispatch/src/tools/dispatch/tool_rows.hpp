// The tools that are not edit commands, one row each in list order (tool_rows.cpp), and the edit
// commands, one row each in the core's command order (edit_rows.cpp); the row types are
// qm/mcp/tools/tool_row.hpp. The tool list, the dispatcher and the tools' readers of a tool's or
// a command's facts all read these rows; a name with no tool row is an edit command.
#pragma once

#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_row.hpp"

namespace qm_mcp::dispatch {

// Every row, in the tool list's order (after the edit commands).
std::span<const ToolRow> tool_rows();
// The row of that name; null for every other name.
const ToolRow* find_tool_row(std::string_view name);
// The row whose `family` begins the name, for a name with no row of its own; null when none.
const ToolRow* find_family_row(std::string_view name);
// Every edit command's row, in the core's command order.
std::span<const EditRow> edit_rows();
// The edit command's row; null for every other name.
const EditRow* find_edit_row(std::string_view name);
// The row's entry picked out of a listing it made (before the list's strict forms); null when
// the listing has none of that name.
nlohmann::json row_entry(const ToolRow& row, const nlohmann::json& listing);

}  // namespace qm_mcp::dispatch
