// Camera motion between two small grey frames: block matching at fifteen points on a
// three-level pyramid, sub-pixel refinement, a least-squares similarity fit and one pass that
// drops outlying matches.
#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "tools/reference/reference.hpp"

namespace qm_mcp::reference {

namespace {

// Estimates how the picture moved between two equally sized grey frames. frame_motion halves both
// frames twice, follows textured blocks from the smallest level up to full size with search and
// block_sad, and refines each match with sub_pixel. fit_similarity then turns the matches into
// shift, scale and rotation, and a second fit runs if inlier_matches drops some of them. Points
// that cannot be matched are skipped, and too few matches give no motion at all. The block is 16
// pixels at each level, the size BlockPixels also walks.
constexpr std::int64_t block = 16;

// Casting NaN or a value beyond the 64-bit range is undefined in C++, so those cases are settled
// before the cast.
std::int64_t trunc_saturated(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// While found is false, no candidate lay inside both pictures and the other fields mean nothing.
struct Best {
  std::int64_t dx = 0, dy = 0;
  std::uint32_t sum = 0;
  bool found = false;
};

// The candidate offsets from the earlier block's corner, scanned rows outer, columns inner.
Best search(const GreyImage& a, const GreyImage& b, std::int64_t cx, std::int64_t cy,
            std::int64_t base_x, std::int64_t base_y, std::int64_t reach) {
  Best best;
  for (std::int64_t j = -reach; j <= reach; ++j) {
    for (std::int64_t i = -reach; i <= reach; ++i) {
      const std::int64_t dx = base_x + i, dy = base_y + j;
      const auto s = block_sad(a, b, cx, cy, cx + dx, cy + dy);
      if (!s) continue;
      // Strictly less, so on a tie the first offset scanned wins: the smallest dy, then the
      // smallest dx.
      if (!best.found || *s < best.sum) best = {dx, dy, *s, true};
    }
  }
  return best;
}

// Fits a parabola through the three sums and returns its lowest point as an offset from the
// middle. Sums of 100, 40 and 60 give d = 80 and 40 * 0.5 / 80 = 0.25, towards the cheaper side. A
// missing neighbour or a curve with no valley gives 0.
double sub_pixel(std::optional<std::uint32_t> low, std::uint32_t mid,
                 std::optional<std::uint32_t> high) {
  if (!low || !high) return 0;
  const double l = *low, m = mid, h = *high;
  const double d = l - 2 * m + h;
  if (!(d > 0)) return 0;
  return std::clamp((l - h) * 0.5 / d, -0.5, 0.5);
}

// Distance in pixels between the displacement the model predicts at the point and the one
// measured. The model describes displacement, not position, so all zeros means a still picture.
double residual(const PointMatch& m, const Similarity& s) {
  const double ex = s.tx + s.a * m.px - s.b * m.py - m.mx;
  const double ey = s.ty + s.b * m.px + s.a * m.py - m.my;
  return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

float median_f32(std::vector<float> values) {
  if (values.empty()) return 0;
  // A plain < on floats breaks the ordering std::sort requires once a NaN appears; strong_order
  // ranks every value. With an even count the upper middle is returned, so 1, 2, 3, 4 gives 3.
  std::sort(values.begin(), values.end(),
            [](float x, float y) { return std::strong_order(x, y) < 0; });
  return values[values.size() / 2];
}

GreyImage grey_half(const GreyImage& p) {
  GreyImage out;
  out.width = std::max<std::uint32_t>(p.width / 2, 1);
  out.height = std::max<std::uint32_t>(p.height / 2, 1);
  out.bytes.assign(std::size_t{out.width} * out.height, 0);
  if (p.width == 0 || p.height == 0) return out;
  const auto at = [&](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
    return p.bytes[std::size_t{y} * p.width + x];
  };
  for (std::uint32_t j = 0; j < out.height; ++j) {
    // The clamp only matters for a side of one pixel, where both samples fall on pixel 0. An odd
    // side loses its last line: 5 rows become 2, made from rows 0 to 3.
    const std::uint32_t y0 = std::min(2 * j, p.height - 1), y1 = std::min(2 * j + 1, p.height - 1);
    for (std::uint32_t i = 0; i < out.width; ++i) {
      const std::uint32_t x0 = std::min(2 * i, p.width - 1), x1 = std::min(2 * i + 1, p.width - 1);
      out.bytes[std::size_t{j} * out.width + i] =
          static_cast<std::uint8_t>((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1)) / 4);
    }
  }
  return out;
}

std::optional<std::uint32_t> block_sad(const GreyImage& a, const GreyImage& b, std::int64_t ax,
                                       std::int64_t ay, std::int64_t bx, std::int64_t by) {
  // Both blocks must lie wholly inside their pictures, since the loop below reads raw pointers
  // without further checks.
  if (ax < 0 || ay < 0 || bx < 0 || by < 0) return std::nullopt;
  if (ax + block > a.width || ay + block > a.height || bx + block > b.width ||
      by + block > b.height)
    return std::nullopt;
  std::uint32_t sum = 0;
  for (std::int64_t j = 0; j < block; ++j) {
    const std::uint8_t* pa = a.bytes.data() + (ay + j) * a.width + ax;
    const std::uint8_t* pb = b.bytes.data() + (by + j) * b.width + bx;
    for (std::int64_t i = 0; i < block; ++i)
      sum += static_cast<std::uint32_t>(std::abs(int{pa[i]} - int{pb[i]}));
  }
  return sum;
}

// Each call resumes where the last one stopped. The column moves on before the return, and once
// the rows run out every later call gives none.
std::optional<std::pair<std::int64_t, std::int64_t>> BlockPixels::next() {
  while (row_ < block) {
    while (column_ < block) {
      const std::int64_t x = x0_ + column_++, y = y0_ + row_;
      if (x >= 0 && y >= 0 && x < width_ && y < height_) return std::pair{x, y};
    }
    ++row_;
    column_ = 0;
  }
  return std::nullopt;
}

std::vector<double> patch_values(const GreyImage& p, std::int64_t x0, std::int64_t y0) {
  std::vector<double> out;
  BlockPixels pixels(x0, y0, p.width, p.height);
  while (const auto at = pixels.next())
    out.push_back(p.bytes[static_cast<std::size_t>(at->second * p.width + at->first)]);
  return out;
}

// Least squares over two equations per match, mx = tx + a * px - b * py and my = ty + b * px + a *
// py, with the unknowns in the order tx, ty, a, b. The fifth column of m holds the right-hand
// side.
std::optional<Similarity> fit_similarity(std::span<const PointMatch> matches) {
  if (matches.size() < 4) return std::nullopt;
  double m[4][5] = {};
  const auto add = [&](const std::array<double, 4>& r, double target) {
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) m[i][j] += r[i] * r[j];
      m[i][4] += r[i] * target;
    }
  };
  for (const PointMatch& p : matches) {
    add({1, 0, p.px, -p.py}, p.mx);
    add({0, 1, p.py, p.px}, p.my);
  }
  // Gauss-Jordan elimination: each column is cleared in the rows above as well as below, so the
  // answers can be read off the diagonal without back substitution.
  for (int k = 0; k < 4; ++k) {
    int pivot = k;
    for (int r = k + 1; r < 4; ++r)
      if (std::abs(m[r][k]) >= std::abs(m[pivot][k])) pivot = r;
    // A pivot this small means the points cannot settle all four unknowns, as when they all sit at
    // one spot.
    if (std::abs(m[pivot][k]) < 1e-9) return std::nullopt;
    if (pivot != k)
      for (int c = 0; c < 5; ++c) std::swap(m[k][c], m[pivot][c]);
    for (int r = 0; r < 4; ++r) {
      if (r == k) continue;
      const double f = m[r][k] / m[k][k];
      for (int c = 0; c < 5; ++c) m[r][c] -= f * m[k][c];
    }
  }
  return Similarity{m[0][4] / m[0][0], m[1][4] / m[1][1], m[2][4] / m[2][2], m[3][4] / m[3][3]};
}

std::vector<PointMatch> inlier_matches(std::span<const PointMatch> matches, const Similarity& model,
                                       double threshold) {
  std::vector<PointMatch> out;
  for (const PointMatch& p : matches)
    if (threshold >= residual(p, model)) out.push_back(p);
  return out;
}

std::optional<FrameMotion> frame_motion(const GreyImage& earlier, const GreyImage& later) {
  if (earlier.width != later.width || earlier.height != later.height) return std::nullopt;
  const double W = earlier.width, H = earlier.height;
  const GreyImage a1 = grey_half(earlier), b1 = grey_half(later);
  const GreyImage a2 = grey_half(a1), b2 = grey_half(b1);
  std::vector<PointMatch> matches;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 5; ++c) {
      // Rows sit at 0.2, 0.5 and 0.8 of the height, columns at 0.12, 0.31, 0.5, 0.69 and 0.88 of
      // the width.
      const double fy = (r * 0.6 * 0.5 + 0.2) * H;
      const double fx = (c * 0.76 * 0.25 + 0.12) * W;
      const std::int64_t y = trunc_saturated(fy), x = trunc_saturated(fx);
      const auto patch =
          patch_values(earlier, std::max<std::int64_t>(x - 8, 0), std::max<std::int64_t>(y - 8, 0));
      if (patch.empty()) continue;
      double mean = 0;
      for (double v : patch) mean += v;
      mean /= static_cast<double>(patch.size());
      double var = 0;
      for (double v : patch) var += (v - mean) * (v - mean);
      var /= static_cast<double>(patch.size());
      // A nearly flat patch matches almost anywhere, so its displacement would only mislead the
      // fit.
      if (var < 60) continue;
      // Seven pixels at quarter size cover 28 at full size. With the two finer passes adding up to
      // 4 and 2, the search reaches 34 pixels along each axis.
      const Best l2 = search(a2, b2, x / 4 - 8, y / 4 - 8, 0, 0, 7);
      if (!l2.found) continue;
      // Offsets double with each larger level: a dx of 3 here becomes 6, and 4 to 8 are tried.
      const Best l1 = search(a1, b1, x / 2 - 8, y / 2 - 8, 2 * l2.dx, 2 * l2.dy, 2);
      if (!l1.found) continue;
      const std::int64_t cx = x - 8, cy = y - 8;
      const Best l0 = search(earlier, later, cx, cy, 2 * l1.dx, 2 * l1.dy, 2);
      if (!l0.found) continue;
      const double ox =
          sub_pixel(block_sad(earlier, later, cx, cy, cx + l0.dx - 1, cy + l0.dy), l0.sum,
                    block_sad(earlier, later, cx, cy, cx + l0.dx + 1, cy + l0.dy));
      const double oy =
          sub_pixel(block_sad(earlier, later, cx, cy, cx + l0.dx, cy + l0.dy - 1), l0.sum,
                    block_sad(earlier, later, cx, cy, cx + l0.dx, cy + l0.dy + 1));
      // Points are measured from the picture centre, so a pure zoom or turn about the centre
      // leaves tx and ty at zero.
      matches.push_back({fx - W * 0.5, fy - H * 0.5, static_cast<double>(l0.dx) + ox,
                         static_cast<double>(l0.dy) + oy});
    }
  }
  auto fit = fit_similarity(matches);
  if (!fit) return std::nullopt;
  std::vector<float> residuals;
  residuals.reserve(matches.size());
  for (const PointMatch& p : matches) residuals.push_back(static_cast<float>(residual(p, *fit)));
  // The 0.4 floor keeps the threshold at 1 pixel or more; otherwise a nearly perfect fit would
  // throw out good matches over tiny differences.
  const double threshold = static_cast<double>(std::max(median_f32(residuals), 0.4f)) * 2.5;
  const auto inliers = inlier_matches(matches, *fit, threshold);
  // Refits only when something was dropped and four matches remain; if not, the first fit stands.
  if (inliers.size() >= 4 && inliers.size() < matches.size()) {
    fit = fit_similarity(inliers);
    if (!fit) return std::nullopt;
  }
  return FrameMotion{fit->tx / W, fit->ty / H, 1 + fit->a, fit->b};
}

// Entry k is the motion from frame first + k to the one after it. Failed pairs stay in the list as
// none, so the positions keep matching the frames.
std::vector<std::optional<FrameMotion>> shot_frame_motions(std::span<const StudySample> frames,
                                                           std::size_t first, std::size_t end) {
  std::vector<std::optional<FrameMotion>> out;
  for (std::size_t i = first + 1; i < end; ++i)
    out.push_back(frame_motion(frames[i - 1].grey, frames[i].grey));
  return out;
}

}  // namespace qm_mcp::reference
