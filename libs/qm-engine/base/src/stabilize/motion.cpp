/*
 * Estimates how the picture moved between two frames as a shift, a rotation term and a scale term.
 * Luma is first reduced to a small analysis image. `frame_motion` then finds a coarse shift at
 * half size, refines it at full analysis size, and matches 16 by 16 blocks around that guess. The
 * block shifts become observations for a least-squares fit, repeated with tighter tolerances to
 * drop outliers. When a later stage fails, the result of the earlier one is returned.
 */
#include "qm/engine/stabilize/motion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm_engine::stabilize {

namespace {

// Nearest whole number, halves away from zero, saturating to 32 bits (NaN gives 0).
std::int32_t round_i32(float v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(double(v));
  if (r <= double(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (r >= double(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return std::int32_t(r);
}

// Needs at least one value. For an even count it takes the upper middle: 1, 2, 3, 4 gives 3.
float median_of(std::vector<float> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

AnalysisImage analysis_image(std::span<const std::uint8_t> luma, std::uint32_t W, std::uint32_t H) {
  AnalysisImage out;
  const std::uint32_t w = std::min<std::uint32_t>(std::max<std::uint32_t>(W, 1), 192);
  // One factor serves both axes and is at least 1, so small pictures aren't enlarged. 1920 by 1080
  // gives a factor of 10 and an image of 192 by 108.
  const float f = std::max(float(W) / float(w), 1.0f);
  const std::uint32_t h = std::max<std::uint32_t>(std::uint32_t(std::floor(float(H) / f)), 1);
  out.width = w;
  out.height = h;
  out.samples.assign(std::size_t{w} * h, 0.0f);
  // Too little luma for the stated size gives an all-zero image rather than a read past the end.
  if (luma.size() < std::size_t{W} * H) return out;
  for (std::uint32_t j = 0; j < h; ++j) {
    const auto r0 = std::int64_t(std::floor(float(j) * f));
    const auto r1 = std::min<std::int64_t>(
        std::max<std::int64_t>(std::int64_t(std::floor(float(j + 1) * f)), r0 + 1), H);
    for (std::uint32_t i = 0; i < w; ++i) {
      const auto c0 = std::int64_t(std::floor(float(i) * f));
      const auto c1 = std::min<std::int64_t>(
          std::max<std::int64_t>(std::int64_t(std::floor(float(i + 1) * f)), c0 + 1), W);
      // An empty cell stays zero, which also avoids dividing by a count of 0.
      if (c0 >= c1 || r0 >= r1) continue;
      std::uint32_t sum = 0;
      std::uint32_t n = 0;
      // Every second row and column is enough for the mean: a 10 by 10 cell reads 25 samples.
      for (std::int64_t r = r0; r < r1; r += 2)
        for (std::int64_t c = c0; c < c1; c += 2) {
          sum += luma[std::size_t(r) * W + std::size_t(c)];
          ++n;
        }
      out.samples[std::size_t{j} * w + i] = float(sum) / float(n);
    }
  }
  return out;
}

AnalysisImage analysis_image(const decode::DecodedFrame& frame) {
  return analysis_image(frame.luma(), frame.width(), frame.height());
}

AnalysisImage half_size(const AnalysisImage& image) {
  AnalysisImage out;
  out.width = std::max<std::uint32_t>(image.width / 2, 1);
  out.height = std::max<std::uint32_t>(image.height / 2, 1);
  out.samples.assign(std::size_t{out.width} * out.height, 0.0f);
  const auto at = [&](std::uint32_t x, std::uint32_t y) {
    // Clamping repeats the last column or row when a side is one sample long; the source must have
    // at least one sample.
    x = std::min(x, image.width - 1);
    y = std::min(y, image.height - 1);
    return image.samples[std::size_t{y} * image.width + x];
  };
  for (std::uint32_t y = 0; y < out.height; ++y)
    for (std::uint32_t x = 0; x < out.width; ++x)
      out.samples[std::size_t{y} * out.width + x] =
          0.25f * (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                   at(2 * x + 1, 2 * y + 1));
  return out;
}

// Sum of absolute differences between a block in `a` and the block shifted by (dx, dy) in `b`.
// Nothing is bounds-checked, so the caller keeps both blocks inside their images.
float block_sad(std::span<const float> a, std::span<const float> b, std::size_t stride,
                std::int64_t row0, std::int64_t col0, std::int64_t dx, std::int64_t dy) {
  float sum = 0;
  for (std::int64_t i = 0; i < 16; ++i) {
    const float* pa = a.data() + std::size_t(row0 + i) * stride + std::size_t(col0);
    const float* pb = b.data() + std::size_t(row0 + dy + i) * stride + std::size_t(col0 + dx);
    for (int k = 0; k < 16; ++k) sum += std::abs(pa[k] - pb[k]);
  }
  return sum;
}

std::optional<std::vector<BlockMatch>> match_blocks(std::span<const float> a,
                                                    std::span<const float> b, std::uint32_t w,
                                                    std::uint32_t h, std::int32_t pdx,
                                                    std::int32_t pdy, std::int32_t r) {
  if (r < 0) return std::nullopt;
  // The margin covers the farthest offset tried, so shifted blocks stay inside `b`. With radius 10
  // and no predicted shift it is 11, and a width of 96 leaves (96 - 22) / 16 = 4 columns.
  const std::int64_t mx = std::int64_t(r) + std::abs(std::int64_t(pdx)) + 1;
  const std::int64_t my = std::int64_t(r) + std::abs(std::int64_t(pdy)) + 1;
  if (std::int64_t(w) < 2 * mx + 16 || std::int64_t(h) < 2 * my + 16) return std::nullopt;
  if (a.size() < std::size_t{w} * h || b.size() < std::size_t{w} * h) return std::nullopt;
  const std::int64_t cols = (std::int64_t(w) - 2 * mx) / 16;
  const std::int64_t rows = (std::int64_t(h) - 2 * my) / 16;
  std::vector<BlockMatch> out;
  for (std::int64_t by = 0; by < rows; ++by) {
    for (std::int64_t bx = 0; bx < cols; ++bx) {
      const std::int64_t x0 = mx + bx * 16;
      const std::int64_t y0 = my + by * 16;
      float sum = 0;
      for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 16; ++k) sum += a[std::size_t(y0 + i) * w + std::size_t(x0 + k)];
      const float mean = sum * (1.0f / 256.0f);
      float var = 0;
      for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 16; ++k) {
          const float d = a[std::size_t(y0 + i) * w + std::size_t(x0 + k)] - mean;
          var += d * d;
        }
      // A nearly flat block matches almost anywhere, so low variance rules it out.
      if (var * (1.0f / 256.0f) < 20.0f) continue;
      const auto cost = [&](std::int64_t dx, std::int64_t dy) {
        return block_sad(a, b, w, y0, x0, dx, dy);
      };
      float best = std::numeric_limits<float>::max();
      std::int64_t bdx = pdx;
      std::int64_t bdy = pdy;
      for (std::int64_t dy = pdy - r; dy <= pdy + r; ++dy)
        for (std::int64_t dx = pdx - r; dx <= pdx + r; ++dx) {
          const float c = cost(dx, dy);
          // The strict comparison keeps the first of equal costs in scan order.
          if (c < best) {
            best = c;
            bdx = dx;
            bdy = dy;
          }
        }
      // Fits a parabola through the best cost and its two neighbours to get a fraction of a
      // sample. Costs 30, 10, 20 give d = 30 and a shift of 0.5 * 10 / 30, about 0.17 towards the
      // cheaper side. `sharp` is that curvature per sample of the block.
      const auto refine = [&](float lo, float hi, float* part, float* sharp) {
        const float d = lo + hi - 2.0f * best;
        *part = std::abs(d) >= 0.000001f ? std::clamp(0.5f * (lo - hi) / d, -0.5f, 0.5f) : 0.0f;
        *sharp = std::max(d / 256.0f, 0.0f);
      };
      float px = 0, sx = 0, py = 0, sy = 0;
      // A best offset on the window's edge may not be a true minimum, so it keeps sharpness 0,
      // which callers take as no evidence on that axis.
      if (std::abs(bdx - pdx) < r) refine(cost(bdx - 1, bdy), cost(bdx + 1, bdy), &px, &sx);
      if (std::abs(bdy - pdy) < r) refine(cost(bdx, bdy - 1), cost(bdx, bdy + 1), &py, &sy);
      out.push_back({float(x0 + 8), float(y0 + 8), float(bdx) + px, float(bdy) + py, sx, sy});
    }
  }
  if (out.size() < 3) return std::nullopt;
  return out;
}

std::optional<std::array<float, 2>> median_shift(std::span<const float> a, std::span<const float> b,
                                                 std::uint32_t w, std::uint32_t h, std::int32_t pdx,
                                                 std::int32_t pdy, std::int32_t radius) {
  auto matches = match_blocks(a, b, w, h, pdx, pdy, radius);
  if (!matches || matches->empty()) return std::nullopt;
  // A block whose cost does not curve along an axis (an edge along it, or a best offset on the
  // window's edge) says nothing about the shift that way: it is left out of that axis's
  // median, unless no block says anything.
  std::vector<float> xs, ys, all_x, all_y;
  for (const auto& m : *matches) {
    all_x.push_back(m.dx);
    all_y.push_back(m.dy);
    if (m.sx > 0) xs.push_back(m.dx);
    if (m.sy > 0) ys.push_back(m.dy);
  }
  return std::array<float, 2>{median_of(xs.empty() ? std::move(all_x) : std::move(xs)),
                              median_of(ys.empty() ? std::move(all_y) : std::move(ys))};
}

// Least squares for four unknowns: axis 1 values are modelled as p0 + u*p2 + v*p3, the others as
// p1 + u*p2 + v*p3. Sharing p2 and p3 ties both axes to one rotation and scale.
MotionFit fit_motion(std::span<const MotionObservation> observations,
                     const std::optional<ResidualTest>& test) {
  double m[4][5] = {};
  int nx = 0, ny = 0;
  for (const auto& o : observations) {
    const bool is_x = o.axis == 1;
    if (test) {
      const float pred = (is_x ? test->p0 : test->p1) + o.u * test->p2 + o.v * test->p3;
      // Written as a negated test so that a NaN residual is dropped too.
      if (!(std::abs(o.value - pred) <= test->tolerance)) continue;
    }
    const double row[4] = {is_x ? 1.0 : 0.0, is_x ? 0.0 : 1.0, double(o.u), double(o.v)};
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 4; ++k) m[i][k] += row[i] * row[k];
      m[i][4] += row[i] * double(o.value);
    }
    (is_x ? nx : ny) += 1;
  }
  MotionFit fit;
  // Two observations per axis and six in all are the least accepted for four unknowns.
  if (nx < 2 || ny < 2 || nx + ny < 6) return fit;
  // Gauss-Jordan elimination, swapping in the largest pivot for accuracy. It clears each column
  // above and below the pivot, so the answers are plain divisions at the end.
  for (int c = 0; c < 4; ++c) {
    int pick = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::abs(m[r][c]) >= std::abs(m[pick][c])) pick = r;
    // A vanishing pivot means the observations don't settle all four unknowns, as when the blocks
    // share one position.
    if (std::abs(m[pick][c]) < 1e-9) return fit;
    if (pick != c)
      for (int k = 0; k < 5; ++k) std::swap(m[c][k], m[pick][k]);
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (int k = 0; k < 5; ++k) m[r][k] -= f * m[c][k];
    }
  }
  fit.ok = true;
  fit.p0 = float(m[0][4] / m[0][0]);
  fit.p1 = float(m[1][4] / m[1][1]);
  fit.p2 = float(m[2][4] / m[2][2]);
  fit.p3 = float(m[3][4] / m[3][3]);
  return fit;
}

std::optional<FrameMotion> frame_motion(std::span<const float> earlier,
                                        std::span<const float> later, std::uint32_t w,
                                        std::uint32_t h) {
  if (earlier.size() < std::size_t{w} * h || later.size() < std::size_t{w} * h) return std::nullopt;
  const AnalysisImage a{w, h, {earlier.begin(), earlier.begin() + std::ptrdiff_t(w) * h}};
  const AnalysisImage b{w, h, {later.begin(), later.begin() + std::ptrdiff_t(w) * h}};
  const auto ha = half_size(a);
  const auto hb = half_size(b);
  // A radius of 10 at half size covers shifts of up to 20 samples at full size, for a quarter of
  // the pixels.
  const auto coarse = median_shift(ha.samples, hb.samples, ha.width, ha.height, 0, 0, 10);
  if (!coarse) return std::nullopt;
  const float ex = 2.0f * (*coarse)[0];
  const float ey = 2.0f * (*coarse)[1];
  const std::int32_t px = round_i32(ex);
  const std::int32_t py = round_i32(ey);
  // The doubled coarse shift stands unless the narrow search below succeeds.
  FrameMotion motion{ex, ey, 0, 0};
  if (auto fine = median_shift(earlier, later, w, h, px, py, 2)) {
    motion.tx = (*fine)[0];
    motion.ty = (*fine)[1];
  }
  const auto matches = match_blocks(earlier, later, w, h, px, py, 6);
  if (!matches) return motion;
  std::vector<float> sxs, sys;
  for (const auto& m : *matches) {
    sxs.push_back(m.sx);
    sys.push_back(m.sy);
  }
  // Blocks with less than half the median sharpness on an axis are left out of that axis.
  const float tx_lim = 0.5f * median_of(sxs);
  const float ty_lim = 0.5f * median_of(sys);
  const float cx = float(w) / 2.0f;
  const float cy = float(h) / 2.0f;
  std::vector<MotionObservation> obs;
  for (const auto& m : *matches) {
    // Positions are taken from the centre, so rotation and scale don't leak into the shift. A
    // rotation term of 0.01 moves a block 50 below the centre by -0.5 across; a block 50 to the
    // right moves 0.5 down.
    if (m.sx >= tx_lim && m.sx > 0) obs.push_back({-(m.y - cy), m.x - cx, m.dx, 1});
    if (m.sy >= ty_lim && m.sy > 0) obs.push_back({m.x - cx, m.y - cy, m.dy, 0});
  }
  MotionFit fit = fit_motion(obs);
  if (!fit.ok) return motion;
  // Each round tests all observations against the latest fit, so one dropped earlier can return.
  // If too few remain, the last good fit stands.
  for (const float limit : {2.0f, 1.0f, 0.6f}) {
    const MotionFit next = fit_motion(obs, ResidualTest{fit.p0, fit.p1, fit.p2, fit.p3, limit});
    if (!next.ok) break;
    fit = next;
  }
  // A tiny scale term is taken as zero, so noise doesn't add up along a path.
  motion = {fit.p0, fit.p1, fit.p2, std::abs(fit.p3) < 0.0001f ? 0.0f : fit.p3};
  return motion;
}

}  // namespace qm_engine::stabilize
