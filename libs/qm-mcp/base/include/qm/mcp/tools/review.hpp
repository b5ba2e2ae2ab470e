// Agents' side of the person's review: the proposed changes of open AI reviews (agents may
// only take their own back) and storyboards, whole-video builds held until someone approves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::review {

struct StoryboardEdit;

// review_status, review_set, review_finish, storyboard_edit, storyboard_decide.
nlohmann::json definitions();
// The answer of one of the five tools; none for any other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

// {"reviews": [...], "ended": outcome or null, "storyboards": [...]}.
Answer status(ToolHost& host, std::optional<std::uint64_t> review_id);
// One text block holding the value as two-space-indented JSON.
nlohmann::json json_answer(const nlohmann::json& value);

// The open project's id as text; the host's text when no project is open.
std::expected<std::string, std::string> open_project_key(ToolHost& host);

// Whether a whole-video build on this host should be held for approval: the host names the
// calling agent, or a storyboard is being rebuilt on this thread; never while an approved
// storyboard builds.
bool is_agent_call(ToolHost& host);
// Stores a storyboard for the open project and answers the hold answer; none when no project
// is open.
std::optional<nlohmann::json> hold_storyboard(ToolHost& host, std::string_view tool,
                                              const nlohmann::json& args,
                                              const nlohmann::json& scenes);
Answer hold_scenes_build(ToolHost& host, const nlohmann::json& args, const nlohmann::json& scenes);
nlohmann::json hold_template_build(ToolHost& host, const nlohmann::json& args,
                                   const nlohmann::json& checking_answer);

// The storyboards of the open project waiting for approval, oldest first, as review_status
// lists them: id, source, title, "scene" (its scene table) and whether the person may move
// its scenes (those of scenes_build).
nlohmann::json waiting_storyboards(const std::string& project_key);

Answer storyboard_decide(ToolHost& host, std::uint64_t storyboard_id, bool approve);
Answer storyboard_edit(ToolHost& host, const StoryboardEdit& edit);

}  // namespace qm_mcp::review
