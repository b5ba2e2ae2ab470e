// Tool edits made of several commands that land as one undo step: staggered keyframes, the
// design review's automatic fixes, and builds whose later commands depend on earlier ones.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::dispatch {

// A whole number of microseconds that fits a signed 64-bit value; anything else (a fraction, a
// number past the range, no value) counts as 0.
std::int64_t whole_us(const nlohmann::json* value);
// Copies of the keyframe objects with "time" read as whole microseconds and moved on by
// `offset` (a sum past the 64-bit range wraps); a null key becomes one holding only its time,
// and a key of another kind stays as it is, for the command's reader to refuse.
nlohmann::json shift_key_times(const nlohmann::json& keys, std::int64_t offset);

// One keyframe_set per clip of `clip_ids`, each later clip's keys moved on by `stagger`
// through `shift_key_times` (whole microseconds, 0 when absent). Errors: "keys is required", or
// "animate_stagger: " and the reader's text when a built command does not read (keys that are not
// keyframes).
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
