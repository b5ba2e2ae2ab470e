// The default tool mode: a few common tools are listed, and every other ("deferred") tool is
// found with tool_search and called with tool_run or by its own name.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_mcp::deferred {

// The default mode's "tools/list" answer from the catalogue ({"tools": [...]}): the common
// tools with their choice lists shortened, then tool_search and tool_run.
nlohmann::json list_tools(nlohmann::json catalogue);

// Long "oneOf" lists of named choices become an "enum" of the names.
void compact_choices(nlohmann::json& schema);

struct Failed {
  std::string message;
};
struct Query {
  std::vector<nlohmann::json> entries;  // best first
};
struct Names {
  std::vector<nlohmann::json> found;
  std::vector<std::string> not_found;
};
using ToolRanking = std::variant<Failed, Query, Names>;

// Catalogue entries for a search's "query" words, or by exact "names".
ToolRanking rank_tools(const nlohmann::json& catalogue, const nlohmann::json& args);

// The answer of tool_search outside script mode: a tool result.
nlohmann::json tool_search(const nlohmann::json& catalogue, const nlohmann::json& args);

// The first three matches whole, the rest as name and description.
nlohmann::json trim_search_results(const std::vector<nlohmann::json>& entries);

struct Direct {
  nlohmann::json result;
};
struct Call {
  std::string name;
  nlohmann::json arguments;
};
// tool_search answered at once, tool_run turned into the call it names, anything else a call of
// itself.
std::variant<Direct, Call> resolve_meta_call(std::string_view name, const nlohmann::json& args);

}  // namespace qm_mcp::deferred
