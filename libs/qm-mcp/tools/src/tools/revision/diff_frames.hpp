// The before-and-after picture of a project diff: a row per changed moment, the earlier state's
// frame on the left and the later state's on the right.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::revision {

// The moments worth showing: the midpoints of the changed, added and removed clips, earliest
// four, each once.
std::vector<std::int64_t> diff_moments(const nlohmann::json& diff);

// The sheet as JPEG bytes; none when there is no moment or anything can't be drawn.
std::optional<std::vector<std::uint8_t>> diff_frames_jpeg(
    ToolHost& host, const qm_core::model::project::Project& earlier,
    const qm_core::model::project::Project& later, const nlohmann::json& diff);

// Puts the picture first in the diff's result and says how to read it; leaves the result as it
// is when there is no picture.
void add_diff_frames(nlohmann::json& result, nlohmann::json& diff,
                     std::optional<std::vector<std::uint8_t>> jpeg);

inline constexpr const char* diff_frames_note =
    "Each row: before on the left, after on the right, labelled with the timeline time.";

}  // namespace qm_mcp::revision
