// The window's frame renderers: the app host, the page's frames and the tools run in the window
// all draw through these few renderers, kept for the program's life, since making a renderer
// (compiling shaders) costs far more than drawing a frame. Up to three sizes are kept; a fourth
// drops the one used longest ago. Calls take turns under one lock.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qm/core/model/project/aspect.hpp"

namespace qm_engine::export_ {
class FrameRenderer;
}

namespace qm_desktop::exports {

// A frame `width` wide in the shape `aspect`: the height is width x h / w made even (adding one
// and clearing the lowest bit), both sides held to 2..8192.
struct FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const FrameSize&) const = default;
};
FrameSize frame_size(const qm_core::model::project::Aspect& aspect, std::uint32_t width);

class KeptRenderer {
 public:
  static constexpr std::size_t kept_sizes = 3;

  KeptRenderer();
  ~KeptRenderer();
  KeptRenderer(const KeptRenderer&) = delete;
  KeptRenderer& operator=(const KeptRenderer&) = delete;

  // Runs `draw` with the renderer of that size (made when none of the kept ones has it), under
  // the lock; the renderer's error text when none can be made.
  template <class Draw>
  auto with(std::uint32_t width, std::uint32_t height, Draw&& draw)
      -> std::expected<decltype(draw(std::declval<qm_engine::export_::FrameRenderer&>())),
                       std::string> {
    std::lock_guard lock(mutex_);
    auto ready = ready_locked(width, height);
    if (!ready) return std::unexpected(ready.error());
    return draw(**ready);
  }

  // Renderers made so far (each new size, or one made again after it was dropped).
  std::uint64_t made() const;

 private:
  // The renderer of that size, moved to the end of the list (the most recently used).
  std::expected<qm_engine::export_::FrameRenderer*, std::string> ready_locked(std::uint32_t width,
                                                                              std::uint32_t height);

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<qm_engine::export_::FrameRenderer>> renderers_;  // oldest use first
  std::uint64_t made_ = 0;
};

}  // namespace qm_desktop::exports
