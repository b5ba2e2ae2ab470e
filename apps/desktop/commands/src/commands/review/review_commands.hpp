// The person's side of reviews in the window: what AI edits wait for a decision, storyboards
// edited and decided (an approved one builds as one undo step). Accepting, rejecting and
// finishing single changes are the edit commands `review_set` and `review_finish`.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/bodies.hpp"
#include "commands/window_tools_context.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_desktop::commands {

Result review_status(WindowToolsContext& c);
Result storyboard_edit(WindowToolsContext& c);
Result storyboard_decide(WindowToolsContext& c);

// A tool call of an agent on the window's project whose edits wait for the person's review,
// each call one proposed change of the agent's review (`author`: the review's id and the
// agent's label). Answers the tool result as it came.
nlohmann::json run_tool_for_review(const app::WindowTools& window, const qm_mcp::EditAuthor& author,
                                   std::string_view tool, const nlohmann::json& args);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_REVIEW_BODIES                                                                  \
  {"review_status", &::qm_desktop::commands::in_context<&::qm_desktop::commands::review_status>}, \
      {"storyboard_decide",                                                                       \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::storyboard_decide>},          \
      {"storyboard_edit",                                                                         \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::storyboard_edit>},
