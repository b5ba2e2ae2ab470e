// `clip_animate_picture`: a picture clip becomes a short video clip made by Runway from that
// picture with the person's own key; the video takes the picture's time, box and fit on a new
// B-roll lane just in front of the picture's, and the picture goes, in one undo step "Animate
// picture". And the small steps the generate tools share.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/ai/animate.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::generate {

// The label's first five runs of ASCII letters and digits, lower-cased, joined by "-"; "clip"
// when there are none.
std::string file_slug(std::string_view label);
// "Generated" in the program's videos folder.
std::filesystem::path generated_folder();
// `model` when it is a string (one of the four names, else "unknown model …"); else `fallback`.
std::expected<qm_ai::animate::AnimateModel, std::string> read_animate_model(
    const nlohmann::json& args, qm_ai::animate::AnimateModel fallback);
// One above the highest lane in use on the track; 0 when it has no clip.
std::uint16_t next_lane_on_track(const std::vector<qm_core::model::clip::Clip>& clips,
                                 qm_core::model::clip::TrackKind track);
// The stack with (B-roll, `lane`) just after the clip's own lane, or last when that isn't in it.
std::vector<qm_core::model::timeline::LaneKey> stack_with_lane_ahead(
    std::vector<qm_core::model::timeline::LaneKey> stack, std::uint16_t lane,
    qm_core::model::clip::TrackKind clip_track, std::uint16_t clip_lane);

Answer clip_animate_picture(ToolHost& host, const nlohmann::json& args);
nlohmann::json clip_animate_picture_entry();

}  // namespace qm_mcp::generate
