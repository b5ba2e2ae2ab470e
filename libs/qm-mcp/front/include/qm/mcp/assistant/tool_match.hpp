// The assistant's view of the timeline for small models, and its tool matching: the person's
// words as search words, catalogue tools ranked for a query, and named tools added to what a
// request offers.
#pragma once

#include <functional>
#include <optional>
#include <set>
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
std::optional<std::string> timeline_context(nlohmann::json& conversation,
                                            const ToolRunner& run_tool);

// Appends `text` line by line to `out`, each line marked when its second word is an id the last
// turn made (first) or changed.
void mark_last_edit_lines(std::string_view text, const std::set<std::string, std::less<>>& made,
                          const std::set<std::string, std::less<>>& changed, std::string& out);

std::vector<std::string> query_words(std::string_view text);
// A tool's match with the search words: 5 for each word in its name, 1 for each in its description.
int score_tool(const nlohmann::json& tool, std::span<const std::string> words);
// The matching tools, best first and equal scores by name, at most eight.
nlohmann::json pick_tools(const nlohmann::json& tools, std::span<const std::string> words);
// At most eight copies of tool definitions, best first.
nlohmann::json search_tools(const nlohmann::json& tools, std::string_view query);
// Appends the tools of `full` named in `names` that `loaded` doesn't hold yet, in `full`'s order.
void load_tools_by_name(nlohmann::json& loaded, const nlohmann::json& full,
                        std::span<const std::string> names);

}  // namespace qm_mcp::assistant
