// A video frame's two planes (NV12) filled with a busy, repeatable pattern, for the benches that
// draw footage without decoding any.
#pragma once

#include <cstdint>
#include <vector>

namespace qm_bench {

struct PatternPlanes {
  std::vector<std::uint8_t> luma, chroma;
};

inline PatternPlanes pattern_planes(std::uint32_t w, std::uint32_t h) {
  PatternPlanes p{std::vector<std::uint8_t>(std::size_t(w) * h), std::vector<std::uint8_t>(std::size_t(w) * h / 2)};
  for (std::size_t i = 0; i < p.luma.size(); ++i) p.luma[i] = std::uint8_t(16 + (i * 7 + i / w) % 219);
  for (std::size_t i = 0; i < p.chroma.size(); ++i) p.chroma[i] = std::uint8_t(64 + i % 128);
  return p;
}

}  // namespace qm_bench
