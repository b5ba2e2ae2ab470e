// The sound tools that listen to the project's clips and set ordinary edit values from what
// they hear: loudness matching, the automatic mix, and lining recordings up by their sound.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::mixing {

// The module's tool entries, in catalogue order.
nlohmann::json definitions();
// The answer of one of the module's tools; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

Answer clips_match_loudness(ToolHost& host, const nlohmann::json& args);
Answer audio_auto_mix(ToolHost& host, const nlohmann::json& args);
Answer audio_sync(ToolHost& host, const nlohmann::json& args);
Answer multicam_sync(ToolHost& host, const nlohmann::json& args);

// Steps the four tools share.

// A copy of the open project; the host's text, or "no project is open" when the host answered
// without giving one.
std::expected<qm_core::model::project::Project, std::string> project_copy(ToolHost& host);
// The calls as one undo step under `label` (none: the one call under its own label), then
// `project_changed`; the edit error's text leaves the project as it was.
std::expected<void, std::string> apply_step(
    ToolHost& host, std::optional<std::string> label,
    const std::vector<qm_core::commands::CommandCall>& calls);
// The tool's answer object as its one text block.
Answer answer_of(const nlohmann::json& value);
// Halves away from zero, to `places` decimals.
double rounded(double value, int places);
// Whether the clip has any key on its volume.
bool has_volume_keys(const qm_core::model::clip::Clip& clip);

}  // namespace qm_mcp::mixing
