// The dispatcher's guards in front of single edit commands: clip_modify gets its design fixes
// and warnings, preset_apply the cut-out budget before it and the settling of what it added
// after it, and every preset call of a batch the cut-out budget.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::dispatch {

// The next element of a batch's calls, from `cursor` on, whose "command" is exactly
// "preset_apply"; the cursor moves past every element looked at. None at the end.
const nlohmann::json* next_preset_apply_call(const nlohmann::json& calls, std::size_t& cursor);

// The guard of "preset_apply": the cut-out budget, then (unless `rerun`, the call carrying the
// marker) the preset applied and its new layers settled: the layout problems that name them get
// their fixes, and those still found are said after the result. None to let the call go on.
std::optional<Answer> guard_preset_apply(ToolHost& host, const nlohmann::json& args, bool rerun);

// The cut-out budget check of a batch: the first refusal, checked against the project as it
// was before the batch; none to let it run.
std::optional<std::string> batch_cutout_refusal(ToolHost& host, const nlohmann::json& args);

// The guard of "clip_modify": none to let the call go on down the chain, else the answer.
std::optional<Answer> guard_clip_modify(ToolHost& host, const nlohmann::json& args, bool rerun);

inline constexpr std::string_view display_note_start = "It doesn't display well yet: ";
inline constexpr std::string_view display_note_end = ". Shorten the words or pick another item.";

}  // namespace qm_mcp::dispatch
