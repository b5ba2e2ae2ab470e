// The colours of one GIF frame: a palette of at most 256 entries chosen by median cut over the
// frame's own colours, and the frame mapped onto it with Floyd-Steinberg error diffusion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qm_engine::encode::gif {

struct IndexedFrame {
  std::vector<std::array<std::uint8_t, 3>> palette;  // 1 to 256 entries
  std::vector<std::uint8_t> indices;                 // one per pixel
  int transparent = -1;  // the palette entry of see-through pixels; -1 when there are none
};

// Keeps its tables from frame to frame, so a run of frames allocates nothing once the first
// is done. `pixels` holds width x height pixels of `channels` bytes (3: RGB, 4: RGBA with
// straight alpha); with alpha, pixels below half opacity become the transparent entry.
class Quantiser {
 public:
  Quantiser();
  void quantise(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                int channels, IndexedFrame& out);

 private:
  struct Bin {
    std::uint8_t c[3];  // the bin's cube coordinates
    std::uint32_t count;
    std::uint64_t sum[3];
  };
  struct Box {
    std::size_t begin, end;  // bins [begin, end)
    std::uint64_t count;
    int lo[3], hi[3];
    int longest() const;
    std::uint64_t score() const;
  };
  void median_cut(std::size_t most, std::vector<std::array<std::uint8_t, 3>>& palette);

  std::vector<std::uint32_t> counts_;  // pixels a cube bin, zero between frames
  std::vector<std::uint64_t> sums_;    // their R, G, B sums, zero between frames
  std::vector<std::int16_t> nearest_;  // a bin's palette entry once worked out, else -1
  std::vector<Bin> bins_;
  std::vector<Box> boxes_;
  std::vector<int> errors_;  // two rows of diffused error, 16ths, three a pixel
};

// One frame with tables of its own.
IndexedFrame quantise(std::span<const std::uint8_t> pixels, std::uint32_t width,
                      std::uint32_t height, int channels);

}  // namespace qm_engine::encode::gif
