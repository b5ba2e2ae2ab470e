// Secant slopes of curve points, segment by segment: what the speed curve's smoothing and the
// colour grade's curve tables start from.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace qm_core::model::animation {

// (y[j] − y[j−1]) / (x[j] − x[j−1]) for j in (from, to], `to` held inside both lists. The run
// is not guarded: two points at the same x give an infinite slope (NaN when their y agree too).
std::vector<double> speed_curve_slopes(std::span<const double> y, std::span<const double> x,
                                       std::size_t from, std::size_t to);

// The same over (x, y) points, with the run floored at 1e-6, so two points at the same x (or a
// run that goes backwards) give a steep but finite slope.
std::vector<float> grade_curve_slopes(std::span<const std::array<float, 2>> points,
                                      std::size_t from, std::size_t to);

}  // namespace qm_core::model::animation
