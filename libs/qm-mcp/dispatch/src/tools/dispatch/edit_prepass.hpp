// A call carrying its edit row's marker member runs past the row's step; the marker never
// reaches the edit command. And the blocks the steps add to an answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::dispatch {

// The marker of the tool's edit row; empty for every other tool.
std::string_view rerun_marker(std::string_view tool);
// Removes the member from an argument object; whether it was there.
bool take_marker(nlohmann::json& args, std::string_view marker);

// Appends {"type": "text", "text": text} to a result that has a "content" array.
void append_text_block(nlohmann::json& result, std::string text);
// Warnings of the keyframe and auto-layout check as one block, joined by single spaces.
void append_warnings(nlohmann::json& result, const std::vector<std::string>& warnings);

// Said after a move of one layer was turned into a move of its whole auto-layout group.
inline constexpr std::string_view group_moved_note =
    "Moved the whole group: its auto layout places its layers, so they move together. To place "
    "one on its own, set it apart first with clip_set_sizing {absolute: true}, or change the "
    "group with clip_group_layout.";

}  // namespace qm_mcp::dispatch
