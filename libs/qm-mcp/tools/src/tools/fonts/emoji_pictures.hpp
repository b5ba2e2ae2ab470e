// Emoji clips draw a picture from the emoji look packs: an edit that would leave one without
// its picture (no pack in the emoji folder, or no entry in it) is taken back and answered with
// why, rather than drawing nothing.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::fonts {

// The project's "qm:emoji/" picture paths that have no picture behind them.
std::set<std::string> emoji_without_pictures(ToolHost& host);

// After an emoji edit: when it brought in a path missing from `before`, undoes the edit's step
// and answers the refusal.
std::optional<std::string> refuse_blank_emoji(ToolHost& host, const std::set<std::string>& before);

}  // namespace qm_mcp::fonts
