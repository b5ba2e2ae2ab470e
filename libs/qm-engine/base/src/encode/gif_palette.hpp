// The colours of one GIF frame: a palette of at most 256 entries chosen by median cut over the
// frame's own colours, and the frame mapped onto it with Floyd-Steinberg error diffusion.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qm_engine::encode::gif {

struct IndexedFrame {
  std::vector<std::array<std::uint8_t, 3>> palette;  // 1 to 256 entries
  std::vector<std::uint8_t> indices;                 // one per pixel
  int transparent = -1;  // the palette entry of see-through pixels; -1 when there are none
};

// `pixels` holds width x height pixels of `channels` bytes (3: RGB, 4: RGBA with straight
// alpha); with alpha, pixels below half opacity become the transparent entry.
IndexedFrame quantise(std::span<const std::uint8_t> pixels, std::uint32_t width,
                      std::uint32_t height, int channels);

}  // namespace qm_engine::encode::gif
