/*
 * Blurs one direction of an interleaved 8-bit picture with a running sum, so the cost per pixel
 * doesn't grow with the radius. A full blur takes a horizontal and a vertical pass; src and dst
 * must not overlap, as source values are read again after their position is written.
 */
#include "qm/engine/picture/box_blur.hpp"

#include <algorithm>

namespace qm_engine::picture {

void box_blur_pass(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                   std::uint32_t width, std::uint32_t height, std::uint32_t radius, bool vertical,
                   std::uint32_t channels) {
  const std::size_t total = std::size_t(width) * height * channels;
  if (channels == 0 || src.size() < total || dst.size() < total) return;
  const std::size_t lines = vertical ? width : height, n = vertical ? height : width;
  const std::size_t step = (vertical ? std::size_t(width) : 1) * channels;
  const std::size_t line_step = (vertical ? 1 : std::size_t(width)) * channels;
  const std::uint64_t window = 2 * std::uint64_t(radius) + 1;
  for (std::size_t l = 0; l < lines; ++l)
    for (std::uint32_t c = 0; c < channels; ++c) {
      const std::size_t base = l * line_step + c;
      // Past the end, the last value repeats.
      auto at = [&](std::size_t i) { return std::uint64_t(src[base + std::min(i, n - 1) * step]); };
      std::uint64_t sum = (std::uint64_t(radius) + 1) * at(0);
      for (std::size_t i = 1; i <= radius; ++i) sum += at(i);
      for (std::size_t k = 0; k < n; ++k) {
        dst[base + k * step] = std::uint8_t(sum / window);
        sum += at(k + radius + 1);
        sum -= at(k >= radius ? k - radius : 0);
      }
    }
}

}  // namespace qm_engine::picture
