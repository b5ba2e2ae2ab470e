// `zoom_auto`: zooms where the person clicked while recording the screen, one per moment of
// clicks close together, all as one undo step "Auto zoom".
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/range.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::zoom_auto {

struct TimelineClick {
  std::int64_t t = 0;  // timeline µs
  float x = 0, y = 0;
};

struct ZoomWindow {
  std::int64_t start = 0, end = 0;
  float x = 0, y = 0;
  bool operator==(const ZoomWindow&) const = default;
};

// Moments of clicks at most 3 s apart, each padded 0.7 s before and 1.4 s after, at least 2 s,
// inside [lo, hi), never over another window nor over an existing zoom.
std::vector<ZoomWindow> auto_zoom_windows(std::vector<TimelineClick> clicks, std::int64_t lo,
                                          std::int64_t hi,
                                          const std::vector<qm_core::Range>& existing);

// The `zoom_add` commands for the clicks of every screen clip, in clip order.
std::vector<qm_core::commands::CommandCall> auto_zoom_collect(
    const nlohmann::json& args, const qm_core::model::project::Project& project);

Answer zoom_auto(ToolHost& host, const nlohmann::json& args);
nlohmann::json zoom_auto_entry();

}  // namespace qm_mcp::zoom_auto
