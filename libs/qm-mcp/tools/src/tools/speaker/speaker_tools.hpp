// `reframe_follow`, `faces_find` and `punch_ins`: the speaker's face found in a talking-head
// clip's video on the device, turned into a pan that follows it, a face track kept on the media
// with where the face is on the canvas, or zoom blocks aimed at it on every other sentence.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::speaker {

// Answers the three tools; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);
// Their definitions: reframe_follow, faces_find, punch_ins.
nlohmann::json definitions();

}  // namespace qm_mcp::speaker
