/*
 * Draws a run of placed letters into one transparent RGBA picture and returns it as a PNG with its
 * place and size. A first pass over the letters finds the box that holds them once they are
 * turned; a second pass samples the atlas and blends them in list order, so later letters lie over
 * earlier ones. Both passes must compute the same extents, or letters would be cut off. The work
 * is done in pixels at twice the drawn size, which is why the result is halved at the end.
 */
#include "qm/engine/vector/letters_picture.hpp"

#include <algorithm>
#include <cmath>

#include "qm/engine/vector/picture_ops.hpp"

namespace qm_engine::vector {

std::optional<LettersPicture> letters_to_picture(std::span<const PlacedLetter> letters,
                                                 std::span<const std::uint8_t> atlas,
                                                 std::uint32_t aw, std::uint32_t ah) {
  if (letters.empty()) return std::nullopt;
  float x0 = 3.4e38f, y0 = 3.4e38f, x1 = -3.4e38f, y1 = -3.4e38f;
  for (const auto& l : letters) {
    const float hw = l.width / 2, hh = l.height / 2, c = std::cos(l.angle), s = std::sin(l.angle);
    // Half the upright box around a turned letter. For a 40 by 20 letter at 90 degrees, hw 20 and
    // hh 10 give ex 10 and ey 20.
    const float ex = std::fabs(c * hw) + std::fabs(s * hh),
                ey = std::fabs(s * hw) + std::fabs(c * hh);
    x0 = std::min(x0, l.x - ex), x1 = std::max(x1, l.x + ex);
    y0 = std::min(y0, l.y - ey), y1 = std::max(y1, l.y + ey);
  }
  // The margin leaves room around the edges, and whole-number bounds keep the pixel grid aligned
  // with the letters' own coordinates.
  x0 = std::floor(x0 - 2), y0 = std::floor(y0 - 2), x1 = std::ceil(x1 + 2), y1 = std::ceil(y1 + 2);
  const float fw = x1 - x0, fh = y1 - y0;
  // The comparisons are negated so that a NaN size is refused too; the upper limit bounds the
  // buffer at 16384 * 16384 * 4 bytes.
  if (!(fw >= 1) || !(fh >= 1) || fw > 16384 || fh > 16384) return std::nullopt;
  const std::uint32_t W = std::uint32_t(fw), H = std::uint32_t(fh);
  std::vector<std::uint8_t> out(std::size_t(W) * H * 4, 0);
  // A texel's colour weighted by its alpha; outside the atlas it is transparent.
  const auto texel = [&](long x, long y, float(&acc)[4], float w) {
    if (x < 0 || y < 0 || x >= long(aw) || y >= long(ah) || w == 0) return;
    const std::uint8_t* t = &atlas[(std::size_t(y) * aw + std::size_t(x)) * 4];
    const float a = t[3];
    acc[0] += w * a * t[0], acc[1] += w * a * t[1], acc[2] += w * a * t[2], acc[3] += w * a;
  };
  for (const auto& l : letters) {
    const float hw = l.width / 2, hh = l.height / 2, c = std::cos(l.angle), s = std::sin(l.angle);
    const float ex = std::fabs(c * hw) + std::fabs(s * hh),
                ey = std::fabs(s * hw) + std::fabs(c * hh);
    const long c0 = std::max(0L, long(std::floor(l.x - ex - x0))),
               c1 = std::min(long(W) - 1, long(std::ceil(l.x + ex - x0)));
    const long r0 = std::max(0L, long(std::floor(l.y - ey - y0))),
               r1 = std::min(long(H) - 1, long(std::ceil(l.y + ey - y0)));
    for (long r = r0; r <= r1; ++r)
      for (long col = c0; col <= c1; ++col) {
        // The offset is measured from the pixel's centre, then turned back by the letter's angle
        // to land in its unrotated frame.
        const float dx = float(col) + 0.5f + x0 - l.x, dy = float(r) + 0.5f + y0 - l.y;
        const float lx = c * dx + s * dy, ly = -s * dx + c * dy;
        if (std::fabs(lx) > hw || std::fabs(ly) > hh) continue;
        // Texel centres lie at half positions, so 0.5 is taken off before the split into a whole
        // texel and the fraction that weights its neighbours.
        const float sx = l.atlas_left + lx + hw - 0.5f, sy = l.atlas_top + ly + hh - 0.5f;
        const long ix = long(std::floor(sx)), iy = long(std::floor(sy));
        const float fx = sx - float(ix), fy = sy - float(iy);
        float acc[4] = {0, 0, 0, 0};
        texel(ix, iy, acc, (1 - fx) * (1 - fy));
        texel(ix + 1, iy, acc, fx * (1 - fy));
        texel(ix, iy + 1, acc, (1 - fx) * fy);
        texel(ix + 1, iy + 1, acc, fx * fy);
        const float a = acc[3];
        if (!(a > 0)) continue;
        std::uint8_t* d = &out[(std::size_t(r) * W + std::size_t(col)) * 4];
        const float sa = std::min(a / 255, 1.0f), da = d[3] / 255.0f;
        // Source-over blending with straight alpha: the colour below counts by what the letter
        // leaves uncovered, and the sum is divided by the new alpha.
        const float oa = sa + da * (1 - sa);
        for (int k = 0; k < 3; ++k) {
          const float sc = acc[k] / a;  // colour, alpha taken out again
          const float v = oa > 0 ? (sc * sa + d[k] * da * (1 - sa)) / oa : 0;
          d[k] = std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
        }
        d[3] = std::uint8_t(std::clamp(std::round(oa * 255), 0.0f, 255.0f));
      }
  }
  auto png = encode_png_rgba(W, H, out);
  if (!png) return std::nullopt;
  return LettersPicture{std::move(*png), x0 / 2, y0 / 2, fw / 2, fh / 2};
}

}  // namespace qm_engine::vector
