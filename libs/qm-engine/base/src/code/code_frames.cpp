/*
 * Turns a renderer's pixels into tightly packed, top-down RGBA with straight alpha, holds the
 * process-wide page renderer, and finds a render job's frames file and the time to sample in it.
 * code_frames_file prefers the finished file in the cache and falls back on the live path. The
 * renderer is handed out as a shared pointer under a lock, so one that gets replaced lives on
 * while a caller still uses it.
 */
#include "qm/engine/code/code_frames.hpp"

#include <algorithm>
#include <mutex>

#include "qm/engine/code/code_cache.hpp"
#include "qm/engine/code/live_frames.hpp"

namespace qm_engine::code {

namespace fs = std::filesystem;

std::vector<std::uint8_t> straight_rgba(std::span<const std::uint8_t> pixels,
                                        const PixelLayout& layout, std::uint32_t width,
                                        std::uint32_t height) {
  const std::size_t row = std::size_t(width) * 4;
  // The last row needs no padding after it: 2 pixels wide, 3 high and a stride of 12 takes 12 * 2
  // + 8 = 32 bytes. Input that is too short gives an empty result.
  if (width == 0 || height == 0 || layout.stride < row ||
      pixels.size() < layout.stride * (height - 1) + row)
    return {};
  std::vector<std::uint8_t> out(row * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint32_t source_row = layout.bottom_up ? height - 1 - y : y;
    const std::uint8_t* in = pixels.data() + std::size_t(source_row) * layout.stride;
    std::uint8_t* to = out.data() + std::size_t(y) * row;
    for (std::uint32_t x = 0; x < width; ++x, in += 4, to += 4) {
      std::uint8_t c0 = in[0], c1 = in[1], c2 = in[2];
      const std::uint8_t a = in[3];
      if (!layout.rgba) std::swap(c0, c2);
      // Alpha 0 can't be divided by and 255 changes nothing. Adding a / 2 rounds to the nearest:
      // 64 at alpha 128 gives 16384 / 128 = 128. The cap catches colours larger than their alpha.
      if (layout.premultiplied && a > 0 && a < 255) {
        const auto un = [a](std::uint8_t c) {
          return std::uint8_t(std::min(255u, (unsigned(c) * 255u + a / 2u) / a));
        };
        c0 = un(c0);
        c1 = un(c1);
        c2 = un(c2);
      }
      to[0] = c0;
      to[1] = c1;
      to[2] = c2;
      to[3] = a;
    }
  }
  return out;
}

namespace {

struct RendererSlot {
  std::mutex lock;
  std::shared_ptr<CodePageRenderer> renderer;
};

RendererSlot& slot() {
  static RendererSlot s;
  return s;
}

}  // namespace

void set_code_page_renderer(std::shared_ptr<CodePageRenderer> renderer) {
  std::scoped_lock guard(slot().lock);
  slot().renderer = std::move(renderer);
}

std::shared_ptr<CodePageRenderer> code_page_renderer() {
  std::scoped_lock guard(slot().lock);
  return slot().renderer;
}

std::optional<fs::path> code_frames_file(const qm_core::logic::CodeRender& job) {
  if (auto finished = finished_code_frames_file(job)) return finished;
  return live_frames_path(job.key);
}

std::optional<fs::path> finished_code_frames_file(const qm_core::logic::CodeRender& job) {
  const auto folder = code_cache_dir();
  if (!folder || job.key.empty()) return std::nullopt;
  const fs::path layer = *folder / job.key;
  std::error_code ec;
  // The video alone doesn't count as finished; the "done" entry must be there too.
  if (!fs::exists(layer / "done", ec)) return std::nullopt;
  fs::path frames = layer / "frames.webm";
  if (!fs::is_regular_file(frames, ec)) return std::nullopt;
  return frames;
}

// At 30 fps, 100000 us falls in frame 3 and gives 7 * 500000 / 30 = 116666. With 90 frames, index
// 95 becomes 5 in a loop and stays at 89 otherwise.
std::int64_t code_frame_time(const qm_core::logic::CodeRender& job, std::int64_t local_us) {
  const std::uint32_t fps = std::max<std::uint32_t>(job.fps, 1);
  const std::uint32_t frames = std::max<std::uint32_t>(job.frames, 1);
  // Frame i covers [i, i + 1) / fps; sampling at its middle keeps rounding off the edges.
  std::int64_t index = local_us < 0 ? 0 : local_us * fps / 1'000'000;
  if (job.loops)
    index %= frames;
  else
    index = std::min<std::int64_t>(index, frames - 1);
  return (index * 2 + 1) * 500'000 / fps;
}

}  // namespace qm_engine::code
