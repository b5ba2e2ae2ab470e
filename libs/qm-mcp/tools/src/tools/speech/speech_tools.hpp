// Editing a video by its words: `script_get` lists what is said on the timeline as it plays
// now, with the captions; `dead_air_remove`, `fillers_find` and `retakes_remove` plan cuts of
// long pauses, filler words and restarted sentences from the transcript, on the device, and
// (all but `fillers_find`) make them as one undo step.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::speech {

// Answers the four tools; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);
// Their definitions: script_get, dead_air_remove, fillers_find, retakes_remove.
nlohmann::json definitions();

}  // namespace qm_mcp::speech
