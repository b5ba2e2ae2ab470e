// Pictures written with FFmpeg's MJPEG encoder: a thumbnail's JPEG, and a copy of an MP4 with a
// JPEG cover attached.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "qm/engine/encode/error.hpp"

namespace qm_engine::encode {

// Packed RGB rows (`width` × 3 bytes each) scaled by area averaging to out_width × out_height
// and written as one JPEG at a fixed quality scale of 4 ("q:v 4"). Fails with Ffmpeg or, when
// FFmpeg has no MJPEG encoder, Unavailable{"mjpeg"}.
std::expected<std::vector<std::uint8_t>, EncoderError> rgb_to_jpeg(
    std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
    std::uint32_t out_width, std::uint32_t out_height);

// Copies every stream of the MP4 `source` into a new MP4 `destination` (fast start) with the
// JPEG `jpeg` of width × height as its attached cover picture. Fails with FFmpeg's code.
std::expected<void, int> copy_mp4_with_cover(const std::string& source,
                                             const std::string& destination,
                                             std::span<const std::uint8_t> jpeg,
                                             std::uint32_t width, std::uint32_t height);

}  // namespace qm_engine::encode
