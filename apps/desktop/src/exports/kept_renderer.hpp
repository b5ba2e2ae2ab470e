// One frame renderer kept for the pictures the page asks for one after another (a run of
// frames at one size): making a renderer costs far more than drawing a frame. Calls take turns;
// a call at another size makes a new one.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

namespace qm_engine::export_ {
class FrameRenderer;
}

namespace qm_desktop::exports {

class KeptRenderer {
 public:
  KeptRenderer();
  ~KeptRenderer();
  KeptRenderer(const KeptRenderer&) = delete;
  KeptRenderer& operator=(const KeptRenderer&) = delete;

  // Runs `draw` with the renderer of that size (made when the kept one has another), under the
  // lock; the renderer's error text when none can be made.
  template <class Draw>
  auto with(std::uint32_t width, std::uint32_t height, Draw&& draw)
      -> std::expected<decltype(draw(std::declval<qm_engine::export_::FrameRenderer&>())), std::string> {
    std::lock_guard lock(mutex_);
    if (auto ready = ready_locked(width, height); !ready) return std::unexpected(ready.error());
    return draw(*renderer_);
  }

 private:
  std::expected<void, std::string> ready_locked(std::uint32_t width, std::uint32_t height);

  std::mutex mutex_;
  std::unique_ptr<qm_engine::export_::FrameRenderer> renderer_;
};

}  // namespace qm_desktop::exports
