// The frames the Runway tools start and end on: a clip's picture at a project time as the clip
// plays it (speed, speed curve, reverse and trim), or a picture file named by the agent.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "qm/engine/picture/picture.hpp"
#include "qm/mcp/tools/tool_host.hpp"
#include "tools/cloud/generate_steps.hpp"

namespace qm_mcp::generate {

enum class FrameEnd { first, last };

struct FileFrame {
  qm_engine::sprite::Picture picture;
};
struct ClipFrame {
  qm_engine::sprite::Picture picture;
  ClipSnapshot snapshot;
};
using FrameRef = std::variant<FileFrame, ClipFrame>;

// The source time (µs in the media file) a video clip shows at project time `at`.
std::int64_t shown_source_time(const qm_core::model::clip::Clip& clip, std::int64_t at);
std::expected<qm_engine::sprite::Picture, std::string> grab_clip_frame(const ClipSnapshot& snapshot,
                                                                       std::int64_t at);
// `reference` is the argument's value, or null when absent.
std::expected<FrameRef, std::string> read_frame_ref(ToolHost& host, const nlohmann::json* reference,
                                                    FrameEnd end);

}  // namespace qm_mcp::generate
