// JPEG pictures of frames: thumbnails, covers and rendered stills all come through here. NV12
// (BT.709 limited range) is turned to RGB once at full size; FFmpeg's area filter does the
// scaling and its MJPEG encoder the file.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "qm/engine/decode/decode_error.hpp"
#include "qm/engine/decode/decoded_frame.hpp"

namespace qm_engine::thumbnail {

struct FfmpegError {
  int code = 0;
  bool operator==(const FfmpegError&) const = default;
};
struct NoEncoder {
  bool operator==(const NoEncoder&) const = default;
};
using Error = std::variant<decode::DecodeError, FfmpegError, NoEncoder>;

std::string fmt_error(const Error& error);

// Width min(frame width, max_width), height by aspect; each raised to 2 and made even.
std::expected<std::vector<std::uint8_t>, Error> frame_to_jpeg(const decode::DecodedFrame& frame,
                                                              std::uint32_t max_width);
// The frame shown at `time_us`, turned upright (or the next frame when the time is past them).
std::expected<std::vector<std::uint8_t>, Error> media_jpeg_at(const std::string& path,
                                                              std::int64_t time_us,
                                                              std::uint32_t max_width);

// Packed RGB, width x height x 3 bytes.
std::vector<std::uint8_t> nv12_to_rgb(const decode::DecodedFrame& frame);

// Clockwise quarter turns (0..3) of a plane of `element` -byte elements.
std::vector<std::uint8_t> rotate_plane(std::span<const std::uint8_t> plane, std::uint32_t width,
                                       std::uint32_t height, std::uint32_t element,
                                       std::uint32_t turns);
decode::DecodedFrame rotate_nv12(const decode::DecodedFrame& frame, std::uint32_t turns);

}  // namespace qm_engine::thumbnail
