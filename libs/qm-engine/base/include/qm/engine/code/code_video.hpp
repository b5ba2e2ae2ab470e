// The pixel conversions on a code layer's road through its see-through video: captured page
// pictures into the straight RGBA the writer encodes (clear pixels take their block's colour, so
// 4:2:0 chroma doesn't darken the edges of shapes), and decoded frames back into RGBA.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "qm/engine/code/code_frames.hpp"
#include "qm/engine/decode/decoded_frame.hpp"
#include "qm/engine/picture/picture.hpp"

namespace qm_engine::code_video {

// Which of R, G, B each of a pixel's first three output bytes is; the fourth is alpha.
using ChannelOrder = std::array<std::uint8_t, 3>;
inline constexpr ChannelOrder kRgba{0, 1, 2};
inline constexpr ChannelOrder kBgra{2, 1, 0};

// Rows [first_row, end_row) of a captured picture as straight-alpha pixels, two rows and two
// columns at a time: a block with any pixel not fully opaque gives its fully clear pixels the
// block's alpha-weighted colour; premultiplied colours are divided out (rounded). The rows go
// to `out`, `out_stride` bytes apart, the first output row holding `first_row`. Does nothing
// for no rows, no width, or a source or output smaller than the rows need.
void pack_block_rows(std::span<const std::uint8_t> pixels, const code::PixelLayout& layout,
                     std::uint32_t width, std::uint32_t height, std::uint32_t first_row,
                     std::uint32_t end_row, ChannelOrder order, std::span<std::uint8_t> out,
                     std::size_t out_stride);

// The whole picture so, top row first, width × 4 bytes a row; pictures of 100,000 pixels or
// more in bands of even rows on threads of their own. Empty when `pixels` is shorter than the
// layout says.
std::vector<std::uint8_t> block_rgba(std::span<const std::uint8_t> pixels,
                                     const code::PixelLayout& layout, std::uint32_t width,
                                     std::uint32_t height);

// Rows from `first_row` of a decoded frame (BT.709 limited range) as straight RGBA, in 16-bit
// fixed point; alpha from the frame's alpha plane, else 255. Fills whole rows of `out` (width ×
// 4 bytes each) until it is used up or the frame ends.
void yuva_rows_to_rgba(const decode::DecodedFrame& frame, std::uint32_t first_row,
                       std::span<std::uint8_t> out);

// The whole frame as RGBA; frames of 100,000 pixels or more in bands of ceil(height / 4) rows
// on threads of their own.
sprite::Picture frame_to_rgba(const decode::DecodedFrame& frame);

}  // namespace qm_engine::code_video
