// `voiceover_generate`: a script read aloud (the system voice or ElevenLabs) and put on the
// microphone track as one undo step, "Add voiceover".
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::voice_tools {

Answer voiceover_generate(ToolHost& host, const nlohmann::json& args);
nlohmann::json voiceover_generate_entry();

}  // namespace qm_mcp::voice_tools
