// Words drawn too faint on what a frame shows under them, given a colour that reads there.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <set>
#include <string>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::design_fix {

// "#RRGGBB" (an "AA" alpha kept as it is) moved `amount` (0 to 1) of the way to white or to black;
// none when it doesn't read.
std::optional<std::string> mixed_colour(std::string_view colour, bool to_white, double amount);

// The named text clips the layout check finds too faint on the drawn frame under them get their
// own colour moved toward white, or black where the words are darker than what is behind them, by
// the least of five steps that reaches 4.8:1 (4.5:1 with some room) at the first, middle and last
// moment it found them faint; one edit each, on the host's document. How many changed; nothing
// without a renderer.
std::expected<std::size_t, std::string> lift_faint_words(ToolHost& host, const std::set<std::string>& clip_ids);

}  // namespace qm_mcp::design_fix
