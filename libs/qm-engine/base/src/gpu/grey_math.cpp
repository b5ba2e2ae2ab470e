/*
 * Small picture and matrix arithmetic done on the CPU; input that breaks a size or index rule ends
 * the process with a message.
 */
#include "qm/engine/gpu/grey_math.hpp"

#include <cstdio>
#include <cstdlib>

namespace qm_engine::gpu {

namespace {
[[noreturn]] void stop(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}
}  // namespace

std::vector<float> halve_grey_picture(std::span<const float> values, std::uint32_t width,
                                      std::uint32_t height) {
  // A side under 2 has no whole 2x2 block, so the result is empty.
  if (width < 2 || height < 2) return {};
  if (values.size() < std::size_t(width) * height)
    stop("halve_grey_picture: fewer values than width x height");
  // An odd last column or row is dropped: 5x3 becomes 2x1.
  const std::uint32_t w = width / 2, h = height / 2;
  std::vector<float> out(std::size_t(w) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    const float* top = values.data() + std::size_t(2 * y) * width;
    const float* bottom = top + width;
    for (std::uint32_t x = 0; x < w; ++x)
      out[std::size_t(y) * w + x] =
          0.25f * (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1]);
  }
  return out;
}

// Does no elimination itself: with pivots[0] = 2, x[0] is matrix[2][4] / matrix[2][2].
std::array<float, 4> solve_pivoted_4(const std::array<std::size_t, 4>& pivots,
                                     const std::array<std::array<double, 5>, 4>& matrix) {
  for (auto p : pivots)
    if (p >= 4) stop("solve_pivoted_4: pivot index out of range");
  std::array<float, 4> x{};
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t p = pivots[k];
    x[k] = static_cast<float>(matrix[p][4] / matrix[p][p]);
  }
  return x;
}

}  // namespace qm_engine::gpu
