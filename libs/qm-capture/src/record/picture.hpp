// Turning a captured picture (four-byte pixels) into the encoder's NV12 (BT.709, limited range),
// cut to the recorded area and scaled down to the largest width.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pw/video_stream.hpp"
#include "qm/capture/record_options.hpp"

namespace qm_capture::record {

struct Crop {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct Layout {
  Crop crop;
  std::uint32_t width = 0;  // output, even
  std::uint32_t height = 0;
};

// The part of a `width` x `height` source to take and the size to write it at; none when the
// area lies outside the source or the result is under 2 pixels a side.
std::optional<Layout> layout_for(std::uint32_t width, std::uint32_t height,
                                 const std::optional<Area>& area,
                                 std::optional<std::uint32_t> max_width);

struct Nv12 {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> luma;
  std::vector<std::uint8_t> chroma;  // U, V interleaved, height / 2 rows
};

// Pixels of `frame` inside `layout.crop`, scaled (nearest sample) to the layout's size.
void to_nv12(const pw::VideoFrame& frame, const Layout& layout, Nv12& out);

}  // namespace qm_capture::record
