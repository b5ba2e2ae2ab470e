/*
 * Renders one still of a project, as JPEG or as raw RGBA, through the shared KeptRenderer. The
 * JPEG path first applies the caller's aspect, reframing and clip choices to its own copy, then
 * sizes the picture from the resulting aspect. The RGBA path draws the project as given.
 */
#include "exports/window_frame.hpp"

#include <algorithm>

#include "qm/engine/export/frame_renderer.hpp"
#include "tools/export/reframe.hpp"

namespace qm_desktop::exports {

namespace engine = qm_engine::export_;
using qm_core::model::project::Project;

qm_mcp::ReframeMode reframe_mode(records::ReframeMode mode) {
  switch (mode) {
    case records::ReframeMode::fill: return qm_mcp::ReframeMode::fill;
    case records::ReframeMode::follow_cursor: return qm_mcp::ReframeMode::follow_cursor;
    // `fit` shares the final return, so a value outside the enum also ends as `fit`.
    case records::ReframeMode::fit: break;
  }
  return qm_mcp::ReframeMode::fit;
}

std::expected<Project, std::string> framed_copy(Project copy, const FrameOptions& options) {
  if (options.aspect) {
    // Reframing needs both a mode and an aspect that really changes. Asking 16:9 of a 16:9 project
    // goes to the plain assignment and leaves the rest of the copy alone.
    if (options.reframe && !(*options.aspect == copy.aspect)) {
      auto reframed = qm_mcp::reframed_copy(copy, *options.aspect, *options.reframe);
      if (!reframed) return std::unexpected(std::move(reframed.error()));
      copy = std::move(*reframed);
    } else {
      copy.aspect = *options.aspect;
    }
  }
  // An absent list keeps all clips, while a list that is present but empty removes them all.
  if (options.clips) {
    std::erase_if(copy.timeline.clips, [&](const auto& clip) {
      return std::ranges::find(*options.clips, clip.id.to_string()) == options.clips->end();
    });
  }
  return copy;
}

std::expected<qm_mcp::Picture, std::string> render_snapshot_frame(KeptRenderer& renderers, Project copy,
                                                                  std::int64_t at_us, std::uint32_t width,
                                                                  const FrameOptions& options) {
  auto project = framed_copy(std::move(copy), options);
  if (!project) return std::unexpected(std::move(project.error()));
  const FrameSize size = frame_size(project->aspect, width);
  // Two results are nested here: the outer one fails when no renderer can be made, the inner one
  // when drawing fails. Negative times are drawn as time 0.
  auto jpeg = renderers.with(size.width, size.height, [&](engine::FrameRenderer& renderer) {
    return renderer.render_jpeg(*project, std::max<std::int64_t>(at_us, 0));
  });
  if (!jpeg) return std::unexpected(std::move(jpeg.error()));
  if (!*jpeg) return std::unexpected(engine::to_text(jpeg->error()));
  return std::move(**jpeg);
}

std::expected<qm_mcp::RgbaFrame, std::string> render_snapshot_rgba(KeptRenderer& renderers, const Project& project,
                                                                   std::int64_t at_us, std::uint32_t width) {
  const FrameSize size = frame_size(project.aspect, width);
  auto rgba = renderers.with(size.width, size.height, [&](engine::FrameRenderer& renderer) {
    return renderer.render_rgba(project, std::max<std::int64_t>(at_us, 0));
  });
  if (!rgba) return std::unexpected(std::move(rgba.error()));
  if (!*rgba) return std::unexpected(engine::to_text(rgba->error()));
  return qm_mcp::RgbaFrame{size.width, size.height, std::move(**rgba)};
}

}  // namespace qm_desktop::exports
