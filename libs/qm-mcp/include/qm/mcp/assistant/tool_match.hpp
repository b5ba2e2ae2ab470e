// The assistant's view of the timeline for small models, and its tool matching: the person's
// words as search words, catalogue tools ranked for a query, and named tools added to what a
// request offers.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/mcp/assistant/turn_loop.hpp"

namespace qm_mcp::assistant {

inline constexpr std::string_view timeline_heading = "## The timeline now";

// Takes earlier listings out of the conversation, then lists the timeline as it is now, marking
// the clips the last turn made or changed; none when the project can't be read.
std::optional<std::string> timeline_context(nlohmann::json& conversation, const ToolRunner& run_tool);

std::vector<std::string> query_words(std::string_view text);
// At most eight copies of tool definitions, best first.
nlohmann::json search_tools(const nlohmann::json& tools, std::string_view query);
// Appends the tools of `full` named in `names` that `loaded` doesn't hold yet, in `full`'s order.
void load_tools_by_name(nlohmann::json& loaded, const nlohmann::json& full, std::span<const std::string> names);

}  // namespace qm_mcp::assistant
