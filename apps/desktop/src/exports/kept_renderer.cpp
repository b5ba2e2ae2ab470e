/*
 * Reuses the held renderer while width and height both match, and otherwise replaces it.
 */
#include "exports/kept_renderer.hpp"

#include "qm/engine/export/frame_renderer.hpp"

namespace qm_desktop::exports {

namespace engine = qm_engine::export_;

KeptRenderer::KeptRenderer() = default;
KeptRenderer::~KeptRenderer() = default;

std::expected<void, std::string> KeptRenderer::ready_locked(std::uint32_t width, std::uint32_t height) {
  if (renderer_ && renderer_->width() == width && renderer_->height() == height) return {};
  // The old renderer is freed first, so a failed creation leaves none held and the next call tries
  // again.
  renderer_.reset();
  auto made = engine::FrameRenderer::create(width, height);
  if (!made) return std::unexpected(engine::to_text(made.error()));
  renderer_ = std::make_unique<engine::FrameRenderer>(std::move(*made));
  return {};
}

}  // namespace qm_desktop::exports
