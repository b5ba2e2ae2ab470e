// Putting an effect on a cut or on a clip, and the host steps the effect tools share.
#pragma once

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_host.hpp"
#include "tools/effects/effects.hpp"

namespace qm_mcp::effects {

// The job's answer; the host's text, or "no project is open" when it answered without running it.
Answer run_job(ToolHost& host, const ProjectStep& job);

Answer transition_effect_use(ToolHost& host, const nlohmann::json& args, const Builtins& builtins);
Answer clip_effect_use(ToolHost& host, const nlohmann::json& args, const Builtins& builtins);

}  // namespace qm_mcp::effects
