// Arguments completed before a tool's command runs, so that an agent names things simply and
// the project still receives what it needs: the still a freeze frame shows, and code layers'
// local pictures moved into the code-layer cache.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::dispatch {

// clip_freeze_frame without a "picture" (or with a null one): the still of the clip at `at` is
// made into the project's stills folder and set as "picture". Fails with the arguments'
// reading message, the host's text, or "no project is open"; a still that can't be made leaves
// the arguments as they were, for the command to say what is missing.
std::expected<void, std::string> add_freeze_frame_picture(ToolHost& host,
                                                          nlohmann::json& arguments);

// One code layer's arguments: every text among its "vars" (when they are an object) with the
// local pictures it lists moved into the code-layer cache. Never fails.
nlohmann::json resolve_code_vars(nlohmann::json arguments);

// The same for every code layer anywhere inside a value: an object whose "type" is "code" or
// that has a "preset" or "html" member has its "vars" rewritten; the walk goes on through every
// member but "vars".
nlohmann::json resolve_code_layers(nlohmann::json value);

}  // namespace qm_mcp::dispatch
