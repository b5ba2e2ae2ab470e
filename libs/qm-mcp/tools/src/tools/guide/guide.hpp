// The agent guide: one built-in text in titled parts, read by topic through the `guide` tool,
// plus three generated topics (the catalogue in brief, scripts, the list of parts).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::guide {

struct GuidePart {
  std::string title;
  std::string body;  // every line after the heading, each ended by a line feed
  bool operator==(const GuidePart&) const = default;
};

// A heading line: no leading space or "-", at least one letter, and its own upper case.
bool is_heading(std::string_view line);
std::vector<GuidePart> parse(std::string_view guide);

// The guide carried in the program.
std::string_view agent_guide();

std::string part_titles(const std::vector<GuidePart>& parts);

// The answer for a topic; never fails.
std::string lookup(std::string_view topic);

// The tools a script may call, by area, from the catalogue ({"tools": [...]}).
std::string script_tool_index(const nlohmann::json& catalogue);

}  // namespace qm_mcp::guide
