/*
 * Turns pictures of four bytes a pixel and decoded video frames into rows whose colour isn't
 * multiplied by alpha. pack_block_rows does the work for captured pixels in any layout PixelLayout
 * describes, and block_rgba runs it over a whole picture as RGBA. yuva_rows_to_rgba does the same
 * for a decoded frame, run by frame_to_rgba. Both whole-picture functions hand big pictures to
 * encode::banded_loop in bands of rows, and convert everything in one call when the picture is
 * small or the loop answers false. That works because each row is computed from the source alone,
 * so writing it twice gives the same bytes.
 */
#include "qm/engine/code/code_video.hpp"

#include <algorithm>

#include "qm/engine/encode/banded_loop.hpp"

namespace qm_engine::code_video {

namespace {

// Pictures of at least this many pixels are tried in bands: 400 x 250 is just enough, 400 x 249 is
// not.
constexpr std::size_t kBandedPixels = 100'000;

// Whether `pixels` holds every row of the picture the layout describes.
bool holds_rows(std::span<const std::uint8_t> pixels, const code::PixelLayout& layout,
                std::uint32_t width, std::uint32_t height) {
  // The last row needs only its pixels, not a full stride: 3 x 2 pixels at a stride of 16 need 16
  // + 12 = 28 bytes. Zero sizes are turned down before `height - 1` could wrap.
  const std::size_t row = std::size_t(width) * 4;
  return width > 0 && height > 0 && layout.stride >= row &&
         pixels.size() >= layout.stride * (height - 1) + row;
}

std::uint8_t clamp_byte(std::int32_t v) { return std::uint8_t(std::clamp(v, 0, 255)); }

}  // namespace

// Writes rows first_row up to, not including, end_row, with first_row at the start of `out`. The 2
// x 2 blocks are counted from first_row, so a band must start on an even row to see the same
// blocks as a conversion of the whole picture. Arguments that don't fit together leave `out`
// untouched.
void pack_block_rows(std::span<const std::uint8_t> pixels, const code::PixelLayout& layout,
                     std::uint32_t width, std::uint32_t height, std::uint32_t first_row,
                     std::uint32_t end_row, ChannelOrder order, std::span<std::uint8_t> out,
                     std::size_t out_stride) {
  end_row = std::min(end_row, height);
  if (width == 0 || first_row >= end_row || !holds_rows(pixels, layout, width, height)) return;
  // The subtraction can't wrap, since first_row is already known to be below end_row.
  if (out_stride < std::size_t(width) * 4 ||
      out.size() < out_stride * (end_row - first_row - 1) + std::size_t(width) * 4)
    return;
  // Each entry picks one of three colours below, so a larger one would read past them.
  for (const std::uint8_t o : order)
    if (o > 2) return;
  // Rows are counted from the top of the picture: in a bottom-up picture 4 rows high, row 0 is
  // read from stored row 3.
  const auto source = [&](std::uint32_t x, std::uint32_t row) {
    const std::size_t r = layout.bottom_up ? height - 1 - row : row;
    return pixels.data() + r * layout.stride + std::size_t(x) * 4;
  };
  for (std::uint32_t r = first_row; r < end_row; r += 2) {
    // At an odd width or height the last block has one column or row, and `n` counts just the
    // pixels it really has.
    const std::uint32_t rows = std::min<std::uint32_t>(2, end_row - r);
    for (std::uint32_t x = 0; x < width; x += 2) {
      const std::uint32_t cols = std::min<std::uint32_t>(2, width - x);
      // The block's pixels as R, G, B, A.
      std::array<std::array<std::uint32_t, 4>, 4> px{};
      std::size_t n = 0;
      bool opaque = true;
      for (std::uint32_t dy = 0; dy < rows; ++dy)
        for (std::uint32_t dx = 0; dx < cols; ++dx, ++n) {
          const std::uint8_t* p = source(x + dx, r + dy);
          px[n] = layout.rgba ? std::array<std::uint32_t, 4>{p[0], p[1], p[2], p[3]}
                              : std::array<std::uint32_t, 4>{p[2], p[1], p[0], p[3]};
          opaque = opaque && px[n][3] == 255;
        }
      // Sums for the block's mean colour, weighted by alpha. Premultiplied colours already carry
      // that weight, others get it here, rounded to nearest.
      std::uint32_t sum_a = 0;
      std::array<std::uint32_t, 3> sum_c{};
      if (!opaque)
        for (std::size_t i = 0; i < n; ++i) {
          const std::uint32_t a = px[i][3];
          sum_a += a;
          for (std::size_t c = 0; c < 3; ++c)
            sum_c[c] += layout.premultiplied ? px[i][c] : (px[i][c] * a + 127) / 255;
        }
      n = 0;
      for (std::uint32_t dy = 0; dy < rows; ++dy)
        for (std::uint32_t dx = 0; dx < cols; ++dx, ++n) {
          std::array<std::uint32_t, 3> colour{px[n][0], px[n][1], px[n][2]};
          const std::uint32_t a = px[n][3];
          // A fully transparent pixel has no colour of its own, so it takes the mean of its block.
          // With one pixel of red 200 and alpha 255 beside three clear ones, (127 + 200 * 255) /
          // 255 gives the clear ones red 200 too. A block that is clear throughout becomes 0.
          if (!opaque && a == 0) {
            for (std::size_t c = 0; c < 3; ++c)
              colour[c] = sum_a > 0
                              ? std::min<std::uint32_t>(255, (sum_a / 2 + sum_c[c] * 255) / sum_a)
                              : 0;
          } else if (!opaque && layout.premultiplied) {
            // Divides the alpha back out, rounded: a stored 64 at alpha 128 becomes (64 + 16320) /
            // 128 = 128. Alpha can't be 0 here, and the cap holds a colour stored larger than its
            // alpha.
            for (std::size_t c = 0; c < 3; ++c)
              colour[c] = std::min<std::uint32_t>(255, (a / 2 + colour[c] * 255) / a);
          }
          std::uint8_t* to =
              out.data() + out_stride * (r + dy - first_row) + std::size_t(x + dx) * 4;
          // `order` names the source colour for each output byte, so {2, 1, 0} writes B, G, R.
          for (std::size_t c = 0; c < 3; ++c) to[c] = std::uint8_t(colour[order[c]]);
          to[3] = std::uint8_t(a);
        }
    }
  }
}

// Answers an empty vector when `pixels` is too short for the picture described, or a side is 0.
std::vector<std::uint8_t> block_rgba(std::span<const std::uint8_t> pixels,
                                     const code::PixelLayout& layout, std::uint32_t width,
                                     std::uint32_t height) {
  if (!holds_rows(pixels, layout, width, height)) return {};
  const std::size_t row = std::size_t(width) * 4;
  std::vector<std::uint8_t> out(row * height);
  const auto convert = [&](std::size_t first, std::size_t end, std::span<std::uint8_t> part) {
    pack_block_rows(pixels, layout, width, height, std::uint32_t(first), std::uint32_t(end), kRgba,
                    part, row);
    return true;
  };
  const auto rows = std::size_t(width) * height >= kBandedPixels
                        ? encode::conversion_band_rows(width, height)
                        : std::nullopt;
  if (!rows || !encode::banded_loop({out, *rows, row, height, convert})) convert(0, height, out);
  return out;
}

// Converts from first_row on, for as many whole rows as `out` holds; the size of `out` is what
// ends a band.
void yuva_rows_to_rgba(const decode::DecodedFrame& frame, std::uint32_t first_row,
                       std::span<std::uint8_t> out) {
  const std::uint32_t w = frame.width(), h = frame.height();
  const std::size_t row = std::size_t(w) * 4;
  if (w == 0 || row == 0) return;
  const auto luma = frame.luma();
  const auto chroma = frame.chroma();
  const auto alpha = frame.alpha();
  // An alpha plane too short for the picture is ignored, and the frame comes out opaque.
  const bool has_alpha = frame.has_alpha() && alpha.size() >= std::size_t(w) * h;
  for (std::uint32_t y = first_row; y < h && std::size_t(y - first_row + 1) * row <= out.size();
       ++y) {
    const std::uint8_t* yl = luma.data() + std::size_t(y) * frame.luma_stride();
    const std::uint8_t* cl = chroma.data() + std::size_t(y / 2) * frame.chroma_stride();
    const std::uint8_t* al = has_alpha ? alpha.data() + std::size_t(y) * w : nullptr;
    std::uint8_t* to = out.data() + std::size_t(y - first_row) * row;
    for (std::uint32_t x = 0; x < w; ++x, to += 4) {
      // Two columns and two rows share one U, V pair, stored side by side: x = 5 reads bytes 4 and
      // 5 of its chroma row.
      const std::int32_t Y = yl[x], U = cl[x & ~1u], V = cl[(x & ~1u) + 1];
      // Fixed point, scaled by 65536, with the offsets and the half for rounding folded into the
      // last constant. Y 16 with V 128 sums to 32768, which shifts to 0; Y 235 sums to 16744439,
      // which shifts to 255. Other inputs can land outside a byte, hence the clamp.
      to[0] = clamp_byte((76309 * Y + 117489 * V - 16'226'768) >> 16);
      to[1] = clamp_byte((76309 * Y - 13975 * U - 34925 * V + 5'071'024) >> 16);
      to[2] = clamp_byte((76309 * Y + 138438 * U - 18'908'240) >> 16);
      to[3] = al ? al[x] : 255;
    }
  }
}

sprite::Picture frame_to_rgba(const decode::DecodedFrame& frame) {
  sprite::Picture out;
  out.width = frame.width();
  out.height = frame.height();
  const std::size_t row = std::size_t(out.width) * 4;
  out.pixels.resize(row * out.height);
  if (out.pixels.empty()) return out;
  const auto convert = [&](std::size_t first, std::size_t, std::span<std::uint8_t> part) {
    yuva_rows_to_rgba(frame, std::uint32_t(first), part);
    return true;
  };
  if (std::size_t(out.width) * out.height >= kBandedPixels) {
    // A quarter of the rows, rounded up: 1080 rows give bands of 270. A band may start on an odd
    // row, as the chroma row is found from the picture's own row number.
    const std::size_t rows = std::max<std::size_t>(1, (out.height + 3) / 4);
    if (encode::banded_loop({out.pixels, rows, row, out.height, convert})) return out;
  }
  convert(0, out.height, out.pixels);
  return out;
}

}  // namespace qm_engine::code_video
