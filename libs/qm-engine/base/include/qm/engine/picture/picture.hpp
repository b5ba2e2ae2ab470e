// Still pictures for the sprite, backdrop and vector passes: PNG files, the first frame of any
// media FFmpeg opens, reduced at load time to the size they are drawn at. Nothing is cached here
// and nothing reports why it failed: an absent result means "not readable".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qm/engine/decode/decoded_frame.hpp"

namespace qm_engine::sprite {

// 8-bit RGBA, straight alpha, rows top to bottom without padding (row length width x 4).
struct Picture {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Picture&) const = default;
};

// The most pixels one still picture may have: 128 MB of RGBA, the picture cache's limit for one
// picture (an 8K picture fits). A PNG file over it is not decoded.
inline constexpr std::uint64_t kMostPicturePixels = std::uint64_t{32} << 20;

// A picture for a source at a size (the wanted longer side): a built-in "qm:" picture, a PNG
// file, or the first video frame of any other media file.
std::optional<Picture> load_picture(const std::string& source, std::uint32_t size);

std::optional<Picture> load_png_file(const std::string& path);

// The width and height a PNG's header gives, from its first 24 bytes; none when they are not
// a PNG signature and header. Nothing is decoded, so a size no decoder takes is still told.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_header_size(
    std::span<const std::uint8_t> bytes);

// PNG bytes (first frame only), palettes and low depths expanded, 16-bit samples cut to 8.
std::optional<Picture> decode_png(std::span<const std::uint8_t> bytes);

// Reduced by box averaging so the longer side is at most max(size, 16); never enlarged.
Picture fit_picture(Picture picture, std::uint32_t size);

// A PNG file in the video layout: BT.709 limited-range NV12 at the even size below the
// picture's, alpha only when some pixel is not opaque, time 0.
std::optional<decode::DecodedFrame> load_png_nv12(const std::string& path);

}  // namespace qm_engine::sprite
