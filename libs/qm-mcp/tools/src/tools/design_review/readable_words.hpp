// Words drawn too faint on what a frame shows under them, given a colour that reads there.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/project/project.hpp"

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::design_fix {

// "#RRGGBB" (an "AA" alpha kept as it is) moved `amount` (0 to 1) of the way to white or to black;
// none when it doesn't read.
std::optional<std::string> mixed_colour(std::string_view colour, bool to_white, double amount);

// The colours words may take under the project's brand, "#RRGGBB" each: its text, background,
// primary, secondary and accent colours, then white and black; none without a brand.
std::vector<std::string> brand_colours(const qm_core::model::project::Project& project);

// The colour faint words of `colour` take, given the contrast a colour would have where they
// are: under a brand, the first of its colours that reaches 4.8:1 (4.5:1 with some room), else
// the one that reads best, so that the fix never brings in a colour outside the brand; without
// one, their own colour moved toward white (or black, where that reads better) by the least of
// five steps that reaches it. An "AA" alpha is kept. None when the colour doesn't read.
std::optional<std::string> readable_colour(const qm_core::model::project::Project& project,
                                           std::string_view colour,
                                           const std::function<double(std::string_view)>& contrast);

// The named text clips the layout check finds too faint on the drawn frame under them get the
// readable colour of the contrast they have at the first, middle and last moment it found them
// faint; one edit each, on the host's document. How many changed; nothing without a renderer.
std::expected<std::size_t, std::string> lift_faint_words(ToolHost& host,
                                                         const std::set<std::string>& clip_ids);

}  // namespace qm_mcp::design_fix
