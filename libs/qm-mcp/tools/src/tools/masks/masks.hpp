// The mask tracking tool: a drawn mask keyed so it stays on a moving subject, tracked on the
// layer's own video, on the clip an Effect layer plays on, or on the video under a color layer.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/mask/mask.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/tool_host.hpp"
#include "tools/follow/tracking.hpp"

namespace qm_core::edit {
class Document;
}

namespace qm_mcp::masks {

// The module's tool entries.
nlohmann::json definitions();
// The answer of `mask_track`; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);
Answer mask_track(ToolHost& host, const nlohmann::json& args);

// The span of a track: its earliest and latest sample time; (0, 0) without samples.
std::pair<std::int64_t, std::int64_t> sample_span(std::span<const tracking::TrackSample> samples);

// The mask's keys that survive a new track over lo … hi: those with n points before lo unless
// the track ran backward and lost the subject, or after hi unless it ran forward and lost it.
std::vector<qm_core::model::mask::MaskKey> shape_keys_outside_span(
    std::span<const qm_core::model::mask::MaskKey> keys, std::size_t n, std::int64_t lo,
    std::int64_t hi, std::string_view direction, bool lost);
// The samples with 0 ≤ time − start ≤ length.
std::vector<const tracking::TrackSample*> samples_in_window(
    std::span<const tracking::TrackSample> samples, std::int64_t start, std::int64_t length);
// Each value less start µs, held to 0 … duration µs, in seconds.
std::vector<double> seconds_in_clip(std::span<const double> seconds, std::int64_t start,
                                    std::int64_t duration);

// A point transform; masks' handles go through it as positions.
using PointMap = std::function<tracking::Point(tracking::Point)>;

// A parallelogram: an origin and two edges.
struct MaskShape {
  float ox = 0, oy = 0, ux = 0, uy = 0, vx = 0, vy = 0;
  bool operator==(const MaskShape&) const = default;
};
std::vector<MaskShape> map_mask_shapes(std::span<const MaskShape> shapes, const PointMap& map);
// Each point with its two handles is such a shape: the point the origin, the handles its edges.
std::vector<qm_core::model::mask::MaskPoint> map_mask_points(
    std::span<const qm_core::model::mask::MaskPoint> points, const PointMap& map);

// Frame fractions into the unit square of a video layer the scene drew (its picture as placed
// and turned on the canvas).
tracking::Point to_video_space(const tracking::LayerPlacement& layer, tracking::Point p);
// A video layer's unit square at the anchor to frame fractions at a tracked sample.
tracking::Point to_color_layer_space(const tracking::TrackOutcome& track,
                                     const tracking::TrackSample& sample, tracking::Point p);

// The mask rewritten from a track: keys on samples 0, every even one and the last; earlier
// keys kept (merge) or not (replace) as `shape_keys_outside_span` says; points emptied.
struct KeyedMask {
  qm_core::model::mask::LayerMask mask;
  std::size_t keys = 0;
};
KeyedMask keys_from_track(const qm_core::model::mask::LayerMask& mask,
                          std::span<const qm_core::model::mask::MaskPoint> outline,
                          const tracking::TrackOutcome& track, std::string_view direction,
                          bool merge);

// One command as one undo step under its own label.
Answer apply_mask_command(qm_core::edit::Document& document,
                          const qm_core::commands::CommandCall& call);
void report_progress(ToolHost& host, float fraction);

}  // namespace qm_mcp::masks
