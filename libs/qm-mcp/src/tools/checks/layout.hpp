// Text layout problems a viewer would notice: words off the frame or in its edge margin, text
// taller than its box, titles on top of each other and words too faint on what is behind them.
// Only moments when a layer is at rest count. Reads the project only.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/ids.hpp"
#include "qm/core/range.hpp"
#include "qm/core/time.hpp"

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

// Each problem once per clip and kind, spanning the at-rest moments where it holds, in timeline
// clip order. A range limits the moments looked at.
std::vector<LayoutIssue> check_layout(const qm_core::model::project::Project& project,
                                      std::optional<qm_core::Range> range);

}  // namespace qm_mcp::layout_check
