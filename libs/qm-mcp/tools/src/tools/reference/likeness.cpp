/*
 * Measures how alike two pictures are in brightness and colour. Packed RGB and decoded NV12 frames
 * are first brought to one form: full-range luma and two chroma planes, averaged down to a smaller
 * size. Luma is then compared by structural similarity in small windows, for the whole picture and
 * for each cell of a 3 x 3 grid, and chroma by its mean distance. The comparisons match pixels by
 * position, so both sets of planes should be made at the same size.
 */
#include "tools/reference/likeness.hpp"
#include "qm/core/model/luma.hpp"

#include <algorithm>
#include <cmath>

namespace qm_mcp::likeness {

namespace {

// The usual SSIM constants for 8-bit values, (0.01 x 255)² and (0.03 x 255)². They keep the
// quotient defined when both windows are black or flat.
constexpr double c1 = 6.5025;
constexpr double c2 = 58.5225;

std::uint8_t to_byte(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

// Each output pixel is the mean of its block of source pixels. Going from 5 pixels to 2, the
// blocks are 0 to 1 and 2 to 4. A block is at least one pixel wide, so enlarging repeats pixels.
// Positions beyond the data are skipped, and a block with none left gives 0.
std::vector<float> box_average(std::span<const std::uint8_t> plane, std::size_t count,
                               std::uint32_t src_w, std::uint32_t src_h, std::size_t stride,
                               std::uint32_t out_w, std::uint32_t out_h) {
  if (out_w == 0 || out_h == 0) return {};
  std::vector<float> out(std::size_t{out_w} * out_h, 0.0f);
  count = std::min(count, plane.size());
  for (std::uint64_t y = 0; y < out_h; ++y) {
    const std::uint64_t r0 = y * src_h / out_h;
    const std::uint64_t r1 =
        std::min<std::uint64_t>(std::max((y + 1) * src_h / out_h, r0 + 1), src_h);
    for (std::uint64_t x = 0; x < out_w; ++x) {
      const std::uint64_t k0 = x * src_w / out_w;
      const std::uint64_t k1 =
          std::min<std::uint64_t>(std::max((x + 1) * src_w / out_w, k0 + 1), src_w);
      float sum = 0, n = 0;
      for (std::uint64_t r = r0; r < r1; ++r)
        for (std::uint64_t c = k0; c < k1; ++c) {
          const std::uint64_t at = r * stride + c;
          if (at >= count) continue;
          sum += plane[at];
          n += 1;
        }
      out[y * out_w + x] = n > 0 ? sum / n : 0.0f;
    }
  }
  return out;
}

Planes planes_from_rgb(std::span<const std::uint8_t> rgb, std::uint32_t w, std::uint32_t h) {
  const std::size_t n = std::size_t{w} * h;
  std::vector<std::uint8_t> y(n), cb(n), cr(n);
  for (std::size_t i = 0; i < n && i * 3 + 2 < rgb.size(); ++i) {
    const float R = rgb[i * 3], G = rgb[i * 3 + 1], B = rgb[i * 3 + 2];
    const float Y = qm_core::model::luma709(R, G, B);
    y[i] = to_byte(Y);
    // The divisors are the BT.709 ones, 2 x (1 - 0.0722) and 2 x (1 - 0.2126). They scale the
    // differences to about 127.5 either side of the neutral 128.
    cb[i] = to_byte((B - Y) / 1.8556f + 128.0f);
    cr[i] = to_byte((R - Y) / 1.5748f + 128.0f);
  }
  Planes p;
  p.width = w / 2;
  p.height = h / 2;
  p.y = box_average(y, n, w, h, w, p.width, p.height);
  p.cb = box_average(cb, n, w, h, w, p.width, p.height);
  p.cr = box_average(cr, n, w, h, w, p.width, p.height);
  return p;
}

Planes planes_from_nv12(const qm_engine::decode::DecodedFrame& frame, std::uint32_t W,
                        std::uint32_t H) {
  const std::uint32_t w = frame.width(), h = frame.height();
  Planes p;
  p.width = W;
  p.height = H;
  const auto luma = frame.luma();
  p.y = box_average(luma, luma.size(), w, h, w, W, H);
  // Stretches video range to the full range that the RGB side uses: 16 becomes 0 and 235 becomes
  // 255. Without it, identical pictures would score as different.
  for (float& v : p.y) v = std::clamp((v - 16.0f) * 255.0f / 219.0f, 0.0f, 255.0f);
  // Chroma has half the size rounded up, so a frame 5 pixels wide has 3 chroma columns.
  const std::uint32_t cw = w - w / 2, ch = h - h / 2;
  const std::size_t cn = std::size_t{cw} * ch;
  const auto chroma = frame.chroma();
  // Starts at 128, which is no colour, so samples missing from a short buffer stay neutral.
  std::vector<std::uint8_t> cb(cn, 128), cr(cn, 128);
  for (std::size_t i = 0; i < cn; ++i) {
    if (2 * i < chroma.size()) cb[i] = chroma[2 * i];
    if (2 * i + 1 < chroma.size()) cr[i] = chroma[2 * i + 1];
  }
  p.cb = box_average(cb, cn, cw, ch, cw, W, H);
  p.cr = box_average(cr, cn, cw, ch, cw, W, H);
  for (auto* plane : {&p.cb, &p.cr})
    for (float& v : *plane) v = std::clamp((v - 128.0f) * 255.0f / 224.0f + 128.0f, 0.0f, 255.0f);
  return p;
}

// Windows are 8 x 8 pixels and move by 4, so they overlap. Planes under 8 pixels either way have
// no window and score 1.0, as does a grid cell that no window falls in.
std::pair<double, std::array<double, 9>> luma_ssim(const Planes& a, const Planes& b) {
  const std::uint32_t Wc = std::min(a.width, b.width), Hc = std::min(a.height, b.height);
  std::array<double, 9> sums{}, counts{};
  double total = 0, windows = 0;
  for (std::uint32_t y = 0; y + 8 <= Hc; y += 4) {
    for (std::uint32_t x = 0; x + 8 <= Wc; x += 4) {
      double sp = 0, sq = 0, spp = 0, sqq = 0, spq = 0;
      for (std::uint32_t j = 0; j < 8; ++j)
        for (std::uint32_t i = 0; i < 8; ++i) {
          const double p = a.y[std::size_t{y + j} * a.width + x + i];
          const double q = b.y[std::size_t{y + j} * b.width + x + i];
          sp += p;
          sq += q;
          spp += p * p;
          sqq += q * q;
          spq += p * q;
        }
      const double mp = sp / 64, mq = sq / 64;
      // Rounding can push the variance of a flat window slightly below zero, hence the floor.
      const double vp = std::max(spp / 64 - mp * mp, 0.0), vq = std::max(sqq / 64 - mq * mq, 0.0);
      const double cpq = spq / 64 - mp * mq;
      const double s =
          (2 * mp * mq + c1) * (2 * cpq + c2) / ((mp * mp + mq * mq + c1) * (vp + vq + c2));
      // The window's centre decides its cell: at a height of 180, y = 52 gives 168 / 180 = row 0
      // and y = 56 gives 180 / 180 = row 1.
      const std::uint32_t row = std::min<std::uint32_t>(2, 3 * (y + 4) / Hc);
      const std::uint32_t col = std::min<std::uint32_t>(2, 3 * (x + 4) / Wc);
      sums[3 * row + col] += s;
      counts[3 * row + col] += 1;
      total += s;
      windows += 1;
    }
  }
  std::array<double, 9> areas{};
  for (std::size_t i = 0; i < 9; ++i) areas[i] = counts[i] > 0 ? sums[i] / counts[i] : 1.0;
  return {windows > 0 ? total / windows : 1.0, areas};
}

double colour_likeness(const Planes& a, const Planes& b) {
  const std::size_t n = std::min(a.cb.size(), b.cb.size());
  // Planes without pixels have no colour to tell apart.
  if (n == 0) return 1.0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double db = a.cb[i] - b.cb[i];
    const double dr = a.cr[i] - b.cr[i];
    sum += std::sqrt(db * db + dr * dr);
  }
  const double d = sum / static_cast<double>(n);
  // A mean chroma distance of 18 gives 0.9, and 180 or more gives 0.
  return std::clamp(1 - d / 180, 0.0, 1.0);
}

}  // namespace qm_mcp::likeness
