// Pictures for the watch tools: frames pulled from a media file and shrunk, NV12 and RGB turned
// into each other, JPEG read and written, frames tiled into a labelled sheet, and the few
// measures of a frame that the source preview reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qm/engine/decode/decoded_frame.hpp"

namespace qm_mcp::watch::inspect {

using qm_engine::decode::DecodedFrame;

struct RgbPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // R, G, B rows, top to bottom
};

struct SheetTile {
  std::string label;
  RgbPicture picture;
};

// The frames showing at the times (source µs), upright and scaled to `width`; times that give
// no frame are left out. A `stop` set meanwhile ends the reading before the next time, with
// none of the frames.
std::vector<std::pair<std::int64_t, DecodedFrame>> frames_at(
    const std::string& path, std::span<const std::int64_t> times, std::uint32_t width,
    const std::atomic<bool>* stop = nullptr);
// A still paired with every requested time, in order, each with its own copy (the road of a
// JPEG the video decoder can't read).
std::vector<std::pair<std::int64_t, DecodedFrame>> repeat_still(std::span<const std::int64_t> times,
                                                                const DecodedFrame& picture);
// Nearest-neighbour shrink to an even width; a frame no wider is returned as it is.
DecodedFrame scale_to_width(const DecodedFrame& frame, std::uint32_t width);
RgbPicture nv12_to_rgb(const DecodedFrame& frame);
DecodedFrame rgb_to_nv12(const RgbPicture& picture);
// None unless the bytes decode to a three-channel picture.
std::optional<RgbPicture> decode_jpeg(std::span<const std::uint8_t> bytes);
// The tiles in a grid on dark grey, each with its label in a black box at its top left.
RgbPicture contact_sheet(std::span<const SheetTile> tiles, std::uint32_t columns);
std::optional<std::vector<std::uint8_t>> frame_jpeg(const RgbPicture& picture);
// Seconds with two decimals and "s": 12345678 gives "12.35s".
std::string seconds_label(std::int64_t us);

struct FrameMeasures {
  float brightness = 0;
  float sharpness = 0;
  float motion = 0;
};
// Against the previous frame for motion; the first frame of a series has none.
FrameMeasures frame_measures(const DecodedFrame& frame, const DecodedFrame* previous);

std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace qm_mcp::watch::inspect
