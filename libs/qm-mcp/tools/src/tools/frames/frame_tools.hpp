// Arms and catalogue entries of the frame tools.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/time.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::frames {

// "width" when a non-negative integer, held to 160..3840; 960 otherwise.
std::uint32_t frame_width(const nlohmann::json& args);

// What a frame's text adds while the Smooth slow motion at `at` is still being analysed (the
// frame then shows Blend): with `wait`, after waiting up to `limit` for the analysis; without,
// at once. Empty once it's ready or where nothing is Smooth.
std::string smooth_note(const qm_core::model::project::Project& project, qm_core::Time at,
                        bool wait, std::chrono::nanoseconds limit);

Answer render_frame(ToolHost& host, const nlohmann::json& args);
Answer playhead_set(ToolHost& host, const nlohmann::json& args);

nlohmann::json render_frame_entry();
nlohmann::json playhead_set_entry();

}  // namespace qm_mcp::frames
