// Frames of a project copy drawn through the window's kept renderers: the app host's frames for
// tools and agents, the export check's, and the page's own frames. The copy can be narrowed
// first to some clips and put in another shape, switched or reframed.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exports/kept_renderer.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/export_request.hpp"
#include "qm/mcp/tools/tool_host.hpp"
#include "records/export_request.hpp"

namespace qm_desktop::exports {

struct FrameOptions {
  // Only these clips stay (none: every clip).
  std::optional<std::vector<std::string>> clips;
  // The frame's shape; with `reframe` the project is laid out for it, else only switched.
  std::optional<qm_core::model::project::Aspect> aspect;
  std::optional<qm_mcp::ReframeMode> reframe;
  // False: isolate mode, only the clip on top at the frame's time, filling a frame of its
  // media's own shape on black.
  bool whole_project = true;
  // Media path -> proxy file: those media are read from their proxies.
  std::map<std::string, std::string> proxies;
  // The canvas colour left out: only the layers cover the picture.
  bool see_through = false;
};

// The page's reframe modes are the export's own.
qm_mcp::ReframeMode reframe_mode(records::ReframeMode mode);

// The copy as the frame shows it; the reframe's sentence when it can't be laid out.
std::expected<qm_core::model::project::Project, std::string> framed_copy(
    qm_core::model::project::Project copy, const FrameOptions& options);

// The copy narrowed to the clip on top at `at_us` (hidden lanes left out) when it shows media of
// a known size: that clip alone, filling a frame of its media's shape on black. Else unchanged.
void isolate_top_clip(qm_core::model::project::Project& copy, std::int64_t at_us);

// The copy's media read from their proxy files where the map has one.
void use_proxies(qm_core::model::project::Project& copy,
                 const std::map<std::string, std::string>& proxies);

// A JPEG `width` wide in the copy's (or the asked) shape at `at_us` (held at 0 or later).
std::expected<qm_mcp::Picture, std::string> render_snapshot_frame(
    KeptRenderer& renderers, qm_core::model::project::Project copy, std::int64_t at_us,
    std::uint32_t width, const FrameOptions& options = {});

// Straight-alpha RGBA of the project as it is.
std::expected<qm_mcp::RgbaFrame, std::string> render_snapshot_rgba(
    KeptRenderer& renderers, const qm_core::model::project::Project& project, std::int64_t at_us,
    std::uint32_t width);

}  // namespace qm_desktop::exports
