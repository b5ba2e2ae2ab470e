/*
 * Turns packed RGBA into four planes in two passes: full-size luma and alpha first, then half-size
 * chroma averaged over 2 x 2 blocks. The banded entry calls the plain one on slices of rows,
 * shifting the source and plane pointers so that each slice looks like a picture of its own. When
 * no band size is given, or the band loop reports failure, one plain call converts the whole
 * picture instead.
 */
#include "encode/webm_alpha_pixels.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "qm/engine/encode/banded_loop.hpp"

namespace qm_engine::encode::alpha {
namespace {

// round(x), halves away from zero, clamped to 0..255: worked out without a library call, as
// this runs for every pixel of every see-through frame.
std::uint8_t to_byte(float x) {
  // Written as a negated test so that NaN gives 0 too; casting NaN to an integer is undefined.
  if (!(x > 0.0f)) return 0;
  if (x >= 255.0f) return 255;
  const auto whole = static_cast<std::uint32_t>(x);
  return static_cast<std::uint8_t>(whole + (x - static_cast<float>(whole) >= 0.5f ? 1u : 0u));
}

}  // namespace

void rgba_to_yuva(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                  const YuvaPlanes& out) {
  const std::size_t row_bytes = std::size_t{width} * 4;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = rgba + y * row_bytes;
    std::uint8_t* yl = out.y + y * out.y_stride;
    std::uint8_t* al = out.a + y * out.a_stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      const float r = src[4 * x] / 255.0f, g = src[4 * x + 1] / 255.0f, b = src[4 * x + 2] / 255.0f;
      // The weights add up to 1, so white gives 219 + 16 = 235 and black 16. Alpha is copied
      // unscaled and keeps the full 0..255.
      yl[x] = to_byte((0.2126f * r + 0.7152f * g + 0.0722f * b) * 219.0f + 16.0f);
      al[x] = src[4 * x + 3];
    }
  }
  const std::uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
  for (std::uint32_t j = 0; j < ch; ++j) {
    for (std::uint32_t i = 0; i < cw; ++i) {
      float sum_w = 0, sum_cb = 0, sum_cr = 0;
      for (std::uint32_t dy = 0; dy < 2; ++dy) {
        // At an odd size the last row or column counts twice: width 5 gives cw = 3, and i = 2
        // reads columns 4 and min(5, 4) = 4.
        const std::uint32_t row = std::min(2 * j + dy, height - 1);
        for (std::uint32_t dx = 0; dx < 2; ++dx) {
          const std::uint32_t col = std::min(2 * i + dx, width - 1);
          const std::uint8_t* p = rgba + row * row_bytes + col * 4;
          const float r = p[0] / 255.0f, g = p[1] / 255.0f, b = p[2] / 255.0f;
          // The floor of 1 keeps sum_w above zero in a wholly clear block, which then gets a plain
          // average. One opaque pixel beside three clear ones weighs 255 of 258.
          const float w = std::max<float>(p[3], 1.0f);
          const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
          sum_w += w;
          // Pure blue has luma 0.0722, so 0.9278 * 224 / 1.8556 + 128 = 240, the top of the chroma
          // range.
          sum_cb += w * ((b - luma) * 224.0f / 1.8556f + 128.0f);
          sum_cr += w * ((r - luma) * 224.0f / 1.5748f + 128.0f);
        }
      }
      out.u[j * out.u_stride + i] = to_byte(sum_cb / sum_w);
      out.v[j * out.v_stride + i] = to_byte(sum_cr / sum_w);
    }
  }
}

void rgba_to_yuva_in_bands(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                           const YuvaPlanes& out) {
  const auto rows = conversion_band_rows(width, height);
  if (!rows) {
    rgba_to_yuva(rgba, width, height, out);
    return;
  }
  // The luma plane stands for the buffer the bands split; each band writes its rows of every
  // plane (its first row is even, so its chroma rows start at half of it).
  BandJob job;
  job.buffer = std::span(out.y, out.y_stride * height);
  job.band_rows = *rows;
  job.row_bytes = out.y_stride;
  job.height = height;
  job.work = [&](std::size_t first, std::size_t end, std::span<std::uint8_t>) {
    const std::size_t c = first / 2;
    rgba_to_yuva(rgba + first * std::size_t{width} * 4, width, std::uint32_t(end - first),
                 YuvaPlanes{out.y + first * out.y_stride, out.y_stride, out.u + c * out.u_stride,
                            out.u_stride, out.v + c * out.v_stride, out.v_stride,
                            out.a + first * out.a_stride, out.a_stride});
    return true;
  };
  // The plain call writes each row again, so whatever some bands had already written doesn't
  // matter.
  if (!banded_loop(job)) rgba_to_yuva(rgba, width, height, out);
}

}  // namespace qm_engine::encode::alpha
