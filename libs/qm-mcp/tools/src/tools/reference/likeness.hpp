// How alike two frames look: both brought to full-range BT.709 luma and chroma planes of one
// size, then SSIM on the luma (overall and per cell of a 3 x 3 grid) and a colour score from the
// chroma distance.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "qm/engine/decode/decoded_frame.hpp"

namespace qm_mcp::likeness {

struct Planes {
  std::vector<float> y, cb, cr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// An area-average scale of one byte plane to out_w x out_h.
std::vector<float> box_average(std::span<const std::uint8_t> plane, std::size_t count,
                               std::uint32_t src_w, std::uint32_t src_h, std::size_t stride,
                               std::uint32_t out_w, std::uint32_t out_h);
// Packed 8-bit RGB (w x h x 3) to planes of half its size.
Planes planes_from_rgb(std::span<const std::uint8_t> rgb, std::uint32_t w, std::uint32_t h);
Planes planes_from_nv12(const qm_engine::decode::DecodedFrame& frame, std::uint32_t W,
                        std::uint32_t H);
// The overall score and the nine areas, top left to bottom right.
std::pair<double, std::array<double, 9>> luma_ssim(const Planes& a, const Planes& b);
double colour_likeness(const Planes& a, const Planes& b);

}  // namespace qm_mcp::likeness
