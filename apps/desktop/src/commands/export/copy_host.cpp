/*
 * Hosts tool calls on a private copy of a project, so that a check can read and render it without
 * touching the open one. Project steps run on the copy, and opening, saving, listing and exporting
 * are refused with one shared message. The render calls go through `renderer_for`, which keeps one
 * renderer and replaces it when the frame size changes.
 */
#include "commands/export/copy_host.hpp"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/sizing.hpp"

namespace qm_desktop::commands {

namespace engine = qm_engine::export_;
using nlohmann::json;
using qm_core::model::project::Project;

namespace {

constexpr std::string_view copy_only = "This check reads a copy of the open project; it can't open, save or export.";

std::unexpected<std::string> refuse() { return std::unexpected(std::string(copy_only)); }

// A frame `width` wide in the project's shape, both sides even and within the renderer's bounds.
engine::Size frame_size(const Project& project, std::uint32_t width) {
  const auto [w, h] = project.aspect.sides();
  const std::uint64_t even = std::clamp<std::uint32_t>(width, engine::min_side, engine::max_side) & ~1u;
  // Adding 1 and clearing the lowest bit rounds an odd height up to even. At 16:9, a width of 643
  // becomes 642, the division gives 361 and the height is 362, bounds permitting. A zero width
  // side would divide by zero, so it gives a square.
  const std::uint64_t height = w == 0 ? even : (even * h / w + 1) & ~std::uint64_t{1};
  return engine::Size{static_cast<std::uint32_t>(even),
                      static_cast<std::uint32_t>(std::clamp<std::uint64_t>(height, engine::min_side, engine::max_side))};
}

}  // namespace

struct CopyHost::Renderer {
  engine::FrameRenderer frames;
};

CopyHost::CopyHost(Project copy, std::filesystem::path exports)
    : document_(std::move(copy)), exports_(std::move(exports)) {}

// Defaulted here, below the definition of `Renderer`, because destroying the owned renderer needs
// the complete type.
CopyHost::~CopyHost() = default;

// Whatever the step changes stays in this host's copy.
qm_mcp::Answer CopyHost::with_project(const qm_mcp::ProjectStep& step) { return step(document_); }
qm_mcp::Answer CopyHost::project_new(std::string_view) { return refuse(); }
qm_mcp::Answer CopyHost::project_open(const std::filesystem::path&) { return refuse(); }
qm_mcp::Answer CopyHost::project_save(const json&) { return refuse(); }
qm_mcp::Answer CopyHost::project_list() { return refuse(); }
qm_mcp::Answer CopyHost::export_video(const qm_mcp::ToolExportRequest&) { return refuse(); }
json CopyHost::favourites() { return json::array(); }

std::expected<void, std::string> CopyHost::renderer_for(const Project& project, std::uint32_t width) {
  const engine::Size size = frame_size(project, width);
  if (renderer_ && renderer_->frames.width() == size.width && renderer_->frames.height() == size.height)
    return {};
  // The old renderer goes before the new one is made, so two never exist together. If creation
  // fails, `renderer_` stays null and the next call tries again.
  renderer_.reset();
  auto made = engine::FrameRenderer::create(size.width, size.height);
  if (!made) return std::unexpected(engine::to_text(made.error()));
  renderer_ = std::make_unique<Renderer>(Renderer{std::move(*made)});
  return {};
}

std::expected<qm_mcp::Picture, std::string> CopyHost::render_frame(qm_core::Time at, std::uint32_t width) {
  return render_project_frame(document_.project(), at, width);
}

std::expected<qm_mcp::Picture, std::string> CopyHost::render_project_frame(const Project& project,
                                                                           qm_core::Time at,
                                                                           std::uint32_t width) {
  if (auto ready = renderer_for(project, width); !ready) return std::unexpected(ready.error());
  // A time before the start is drawn as time 0.
  auto jpeg = renderer_->frames.render_jpeg(project, std::max<std::int64_t>(at.us, 0));
  if (!jpeg) return std::unexpected(engine::to_text(jpeg.error()));
  return std::move(*jpeg);
}

// The project may be another than the host's own, such as an altered copy. The frame reports the
// renderer's width and height, since evening and clamping can make them differ from the width
// asked for.
std::expected<qm_mcp::RgbaFrame, std::string> CopyHost::render_project_rgba(const Project& project,
                                                                           qm_core::Time at,
                                                                           std::uint32_t width) {
  if (auto ready = renderer_for(project, width); !ready) return std::unexpected(ready.error());
  auto rgba = renderer_->frames.render_rgba(project, std::max<std::int64_t>(at.us, 0));
  if (!rgba) return std::unexpected(engine::to_text(rgba.error()));
  return qm_mcp::RgbaFrame{renderer_->frames.width(), renderer_->frames.height(), std::move(*rgba)};
}

}  // namespace qm_desktop::commands
