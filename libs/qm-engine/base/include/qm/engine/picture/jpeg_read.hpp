// The engine's one JPEG reader: any JPEG libjpeg reads (grey and colour alike) as 8-bit RGB.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace qm_engine::sprite {

struct RgbPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t components = 0;   // in the file: 1 grey, 3 colour
  std::vector<std::uint8_t> rgb;  // rows top to bottom, width x 3 bytes each
};

// The reader's text on failure; a picture of more than 16384 pixels a side is refused before
// any pixel buffer is made.
std::expected<RgbPicture, std::string> read_jpeg(std::span<const std::uint8_t> bytes);

}  // namespace qm_engine::sprite
