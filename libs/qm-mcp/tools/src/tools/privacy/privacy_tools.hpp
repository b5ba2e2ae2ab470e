// `privacy_find` and `privacy_blur_add`: private text in a video clip's file found on the
// device, then hidden by the clip's own privacy blur as one undo step.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/privacy.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::privacy {

// Answers "privacy_find" and "privacy_blur_add"; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);
// The definitions of privacy_find, then privacy_blur_add.
nlohmann::json definitions();
// Ends a reading in progress ("stopped").
void stop_reading();

// The blur's one clip_set_privacy command applied as one undo step: the edit's result or why not.
Answer apply_blur(qm_core::edit::Document& document, const qm_core::commands::CommandCall& command);
// The kinds named exactly among the array's strings, in order; other elements skipped.
std::vector<qm_core::model::clip::FindKind> kinds_from_json(const nlohmann::json& elements);
// The reading's progress handed to the host as the "privacy_find" task's, unchanged.
void report_progress(ToolHost& host, float progress);

}  // namespace qm_mcp::privacy
