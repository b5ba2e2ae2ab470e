// Tool edits made of several commands that land as one undo step: staggered keyframes, the
// design review's automatic fixes, and builds whose later commands depend on earlier ones.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::dispatch {

// One keyframe_set per clip of `clip_ids`, each later clip's key times moved on by `stagger`
// (microseconds, 0 when absent). Errors: "keys is required", or "animate_stagger: " and the
// reader's text when a built command does not read (keys that are not keyframes).
std::expected<std::vector<qm_core::commands::CommandCall>, std::string> stagger_calls(
    const nlohmann::json& args);
// The calls as the one step "Stagger", answering the edit result.
ProjectStep stagger_batch(std::vector<qm_core::commands::CommandCall> calls);
// The review's fix commands, in its order, as the one step "Design fixes"; answers
// {"applied": count}, or the edit error's text with nothing kept.
ProjectStep design_fixes_batch(std::vector<qm_core::commands::CommandCall> calls);
// A build that applies its commands one after another into one undo step: kept when it answers,
// taken back with its steps when it fails, so the project and its undo history are as they were
// and nothing of it can be redone.
ProjectStep all_or_nothing(ProjectStep build);

}  // namespace qm_mcp::dispatch
