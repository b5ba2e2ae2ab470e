// What the steps of clip_modify, preset_apply and recipe_add read (their steps are in
// edit_steps.hpp), and the cut-out budget of every preset call of a batch.
#pragma once

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_host.hpp"
#include "tools/design_review/clip_modify_checks.hpp"

namespace qm_mcp::dispatch {

// The next element of a batch's calls, from `cursor` on, whose "command" is exactly
// "preset_apply"; the cursor moves past every element looked at. None at the end.
const nlohmann::json* next_preset_apply_call(const nlohmann::json& calls, std::size_t& cursor);

// The cut-out budget check of a batch: the first refusal, checked against the project as it
// was before the batch; none to let it run.
std::optional<std::string> batch_cutout_refusal(ToolHost& host, const nlohmann::json& args);

// The ids of the open project's clips, in its clip order, that are not in `before` (the ids
// the project had before a preset ran); the host's error text.
std::expected<std::vector<std::string>, std::string> preset_new_clip_ids(
    ToolHost& host, const std::set<std::string>& before);

// What clip_modify's arguments need before the edit runs: the content check's rewritten
// arguments, then (only when there are none) the auto-layout group's move check.
struct ClipModifyPrechecks {
  std::optional<nlohmann::json> content;
  design_fix::GroupMove move;
};
ClipModifyPrechecks clip_modify_prechecks(const qm_core::model::project::Project& project,
                                          const nlohmann::json& args);

// Why geometry the call sets may not stick (keyframes, a layout), in the check's order.
std::vector<std::string> clip_modify_warnings(const qm_core::model::project::Project& project,
                                              const nlohmann::json& args);

// The warning for a recipe_add whose "media" (or its options' "pictures" or "avatars") names
// something that isn't in the open project's Media (by id or path): the recipe leaves it out.
// None when every entry is known.
std::optional<std::string> recipe_media_warning(ToolHost& host, const nlohmann::json& args);

// The warning for a recipe_add given words or options its recipe (in the look asked for) leaves
// out, naming each. None when it shows all it was given, or when the call doesn't read (the
// edit itself then says why).
std::optional<std::string> recipe_inputs_warning(ToolHost& host, const nlohmann::json& args);

inline constexpr std::string_view display_note_start = "It doesn't display well yet: ";
inline constexpr std::string_view display_note_end = ". Shorten the words or pick another item.";

}  // namespace qm_mcp::dispatch
