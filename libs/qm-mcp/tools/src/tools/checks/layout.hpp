// Text layout problems a viewer would notice: words off the frame or in its edge margin, text
// taller than its box, titles on top of each other and words too faint on what is behind them.
// Only moments when a layer is at rest count. Reads the project only.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/ids.hpp"
#include "qm/core/range.hpp"
#include "qm/core/time.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::model {
namespace clip {
struct Clip;
}
namespace project {
struct Project;
}
}  // namespace qm_core::model

namespace qm_mcp::layout_check {

// The share of each side of the frame that players and apps may cover.
inline constexpr float edge_margin = 0.04f;

struct LayoutIssue {
  std::string kind;  // off_frame, edge, overflow, contrast, overlap
  qm_core::ClipId clip_id{};
  std::string text;  // the clip's words
  qm_core::Time from{};
  qm_core::Time to{};
  std::string detail;  // what is wrong and what to do
  bool operator==(const LayoutIssue&) const = default;
};
// {"kind", "clip_id", "text", "from_us", "to_us", "detail"}
nlohmann::json to_json(const LayoutIssue& issue);
nlohmann::json to_json(const std::vector<LayoutIssue>& issues);

// Where a text clip's words are drawn at one time, in canvas pixels: left, top, width, height;
// none when the clip is not a text clip.
std::optional<std::array<float, 4>> text_ink_rect(const qm_core::model::project::Project& project,
                                                  const qm_core::model::clip::Clip& clip,
                                                  qm_core::Time at);

// WCAG contrast ratio of two "#RRGGBB" colours; none when either doesn't read.
std::optional<double> contrast_ratio(std::string_view a, std::string_view b);

using Frame = RgbaFrame;
// Draws a moment of a project; an error text when it can't.
using FrameSource = std::function<std::expected<Frame, std::string>(
    const qm_core::model::project::Project&, qm_core::Time)>;

// Frames drawn by the host's renderer, the one its pictures of the project come from; a host
// without one draws none.
FrameSource host_frames(ToolHost& host);

// What host_frames holds: told first every moment a check will draw, it lets a host that reads
// footage ahead (FramesAhead) decode them all at once.
struct HostFrames {
  ToolHost* host = nullptr;
  std::expected<Frame, std::string> operator()(const qm_core::model::project::Project& project,
                                               qm_core::Time at) const;
  void ahead(const std::vector<std::pair<const qm_core::model::project::Project*, qm_core::Time>>&
                 moments) const;
};

// The WCAG contrast of words of `colour` on what a frame shows under the box (left, top, width,
// height in canvas pixels): against the mean relative luminance of the pixels there. None when
// the colour doesn't read or the box holds no pixel.
std::optional<double> rendered_contrast(std::string_view colour, const Frame& frame,
                                        const std::array<float, 4>& box, float canvas_width,
                                        float canvas_height);

// Each problem once per clip and kind, spanning the at-rest moments where it holds, in timeline
// clip order. A range limits the moments looked at. Words over one known colour (their own box,
// a caption's dark box, the bare canvas) are measured against it; over pictures and footage,
// against frames drawn without the words by `frames` (at a few of their rest moments), and not
// at all without a source or when it can't draw.
std::vector<LayoutIssue> check_layout(const qm_core::model::project::Project& project,
                                      std::optional<qm_core::Range> range,
                                      const FrameSource& frames = {});

}  // namespace qm_mcp::layout_check
