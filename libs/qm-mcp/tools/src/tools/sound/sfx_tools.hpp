// `sfx_generate` and `sfx_compose`: a sound effect onto the sound effects track (or into
// existing audio clips) as one undo step, from a built-in preset or voice, a prompt, or a design
// of layered sounds.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "qm/core/rec/desc.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/mcp/tools/tool_host.hpp"

// The JSON forms of a designed sound, as sfx_compose reads its layers, are the engine's
// (`qm_engine::builtin::describe`, qm/engine/audio/builtin_sounds.hpp).

namespace qm_mcp::sound_tools {

Answer sfx_generate(ToolHost& host, const nlohmann::json& args);
Answer sfx_compose(ToolHost& host, const nlohmann::json& args);
nlohmann::json sfx_generate_entry();
nlohmann::json sfx_compose_entry();

}  // namespace qm_mcp::sound_tools
