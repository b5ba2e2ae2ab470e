#pragma once

// One box-blur pass along rows or columns over 2r + 1 pixels, with a running sum (cost
// independent of the radius) and the line's end pixels repeated past its ends.

#include <cstdint>
#include <span>

namespace qm_engine::picture {

// `channels` bytes per pixel (4 for RGBA), rows top to bottom without gaps; both buffers hold
// width x height x channels bytes (nothing is written otherwise). Every channel alike.
void box_blur_pass(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                   std::uint32_t width, std::uint32_t height, std::uint32_t radius, bool vertical,
                   std::uint32_t channels = 4);

}  // namespace qm_engine::picture
