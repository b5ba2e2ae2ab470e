/*
 * Computes the slope of each straight stretch between neighbouring curve points, from index `from`
 * up to and including `to`.
 */
#include "qm/core/model/animation/curve_slopes.hpp"

#include <algorithm>

namespace qm_core::model::animation {

std::vector<double> speed_curve_slopes(std::span<const double> y, std::span<const double> x,
                                       std::size_t from, std::size_t to) {
  std::vector<double> out;
  if (y.empty() || x.empty()) return out;
  // Safe from wrapping only after the empty check above, as size() - 1 is unsigned.
  to = std::min({to, y.size() - 1, x.size() - 1});
  for (std::size_t j = from + 1; j <= to; ++j) out.push_back((y[j] - y[j - 1]) / (x[j] - x[j - 1]));
  return out;
}

std::vector<float> grade_curve_slopes(std::span<const std::array<float, 2>> points,
                                      std::size_t from, std::size_t to) {
  std::vector<float> out;
  if (points.empty()) return out;
  to = std::min(to, points.size() - 1);
  // The gap in x is held to at least 0.000001, so two points at one x don't divide by zero.
  for (std::size_t i = from + 1; i <= to; ++i)
    out.push_back((points[i][1] - points[i - 1][1]) /
                  std::max(points[i][0] - points[i - 1][0], 0.000001f));
  return out;
}

}  // namespace qm_core::model::animation
