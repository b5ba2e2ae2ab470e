// The steps around a tool's or an edit command's run that their rows name (tool_rows.cpp).
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_row.hpp"

namespace qm_mcp::dispatch {

// Code layers' variables, and a code layer's Rive player placed before the layer is added.
Answer code_step(ToolHost& host, std::string_view name, nlohmann::json args, Next next);
Answer code_vars_step(ToolHost& host, std::string_view name, nlohmann::json args, Next next);
// A project's code layers' local pictures go into the cache before it is applied.
Answer code_layers_step(ToolHost& host, std::string_view name, nlohmann::json args, Next next);
// A freeze frame without a picture gets the still of its moment first.
Answer freeze_frame_step(ToolHost& host, std::string_view name, nlohmann::json args, Next next);
// An emoji whose picture can't be drawn is refused after the edit.
Answer emoji_step(ToolHost& host, std::string_view name, nlohmann::json args, Next next);
// The sticker's picture is written where its clip points.
Answer sticker_step(ToolHost& host, std::string_view name, nlohmann::json args, Next next);
// A recipe says which media and inputs it leaves out.
Answer recipe_step(ToolHost& host, std::string_view name, nlohmann::json args, Next next);
// The cut-out budget, then the preset's new layers settled (edit_guards.cpp).
Answer preset_apply_step(ToolHost& host, std::string_view name, nlohmann::json args, Next next);
Answer preset_budget_step(ToolHost& host, std::string_view name, nlohmann::json args, Next next);
// A clip_modify's design fixes and warnings (edit_guards.cpp).
Answer clip_modify_step(ToolHost& host, std::string_view name, nlohmann::json args, Next next);

}  // namespace qm_mcp::dispatch
