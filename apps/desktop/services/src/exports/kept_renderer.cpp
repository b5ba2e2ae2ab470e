/*
 * Works out even frame sizes and finds or makes the renderer for one. A lookup drops renderers
 * with a lost device, then matches exact width and height, and creates one only when none fits.
 * Position in the list is the only record of age, so a hit has to move to the back.
 */
#include "exports/kept_renderer.hpp"

#include <algorithm>

#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/sizing.hpp"

namespace qm_desktop::exports {

namespace engine = qm_engine::export_;

FrameSize frame_size(const qm_core::model::project::Aspect& aspect, std::uint32_t width) {
  const auto [w, h] = aspect.sides();
  const std::uint64_t even =
      std::clamp<std::uint32_t>(width, engine::min_side, engine::max_side) & ~1u;
  // At 16:9, 1080 wide gives 607, and 608 once evened.
  const std::uint64_t height = w == 0 ? even : (even * h / w + 1) & ~std::uint64_t{1};
  return FrameSize{static_cast<std::uint32_t>(even),
                   static_cast<std::uint32_t>(
                       std::clamp<std::uint64_t>(height, engine::min_side, engine::max_side))};
}

// Defaulted here because destroying the unique_ptrs needs the complete FrameRenderer.
KeptRenderer::KeptRenderer() = default;
KeptRenderer::~KeptRenderer() = default;

std::uint64_t KeptRenderer::made() const {
  std::lock_guard lock(mutex_);
  return made_;
}

std::expected<engine::FrameRenderer*, std::string> KeptRenderer::ready_locked(
    std::uint32_t width, std::uint32_t height) {
  // One whose device was lost or given up draws nothing more: it goes, and the next is made on a
  // new device.
  std::erase_if(renderers_, [](const auto& r) { return r->device_lost(); });
  const auto found = std::ranges::find_if(
      renderers_, [&](const auto& r) { return r->width() == width && r->height() == height; });
  if (found != renderers_.end()) {
    std::rotate(found, found + 1, renderers_.end());
    return renderers_.back().get();
  }
  // The oldest goes before the new one is created, so a failed creation still loses it.
  if (renderers_.size() >= kept_sizes) renderers_.erase(renderers_.begin());
  auto made = engine::FrameRenderer::create(width, height);
  if (!made) return std::unexpected(engine::to_text(made.error()));
  ++made_;
  renderers_.push_back(std::make_unique<engine::FrameRenderer>(std::move(*made)));
  return renderers_.back().get();
}

}  // namespace qm_desktop::exports
