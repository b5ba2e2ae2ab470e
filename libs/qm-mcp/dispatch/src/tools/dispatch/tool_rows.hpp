// The tools that are not edit commands, one row each in list order: the tool's name, where its
// list entry comes from and the handler that answers it. The tool list and the dispatcher both
// read these rows; a name with no row is an edit command.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::dispatch {

struct ToolRow {
  std::string_view name;
  // The entries of this tool and the tools listed with it (a module makes its tools' entries
  // together), as an array; the row's own is the one with its name.
  nlohmann::json (*listing)();
  // The tool's answer. None hands the call on to the edit commands.
  std::optional<Answer> (*run)(ToolHost& host, std::string_view name, const nlohmann::json& args);
};

// Every row, in the tool list's order (after the edit commands).
std::span<const ToolRow> tool_rows();
// The row of that name; null for every other name.
const ToolRow* find_tool_row(std::string_view name);
// The row's entry picked out of a listing it made (before the list's strict forms); null when
// the listing has none of that name.
nlohmann::json row_entry(const ToolRow& row, const nlohmann::json& listing);

}  // namespace qm_mcp::dispatch
