/*
 * Turns three angles in degrees into a 3×3 rotation matrix, indexed as row then column, and back.
 * The matrix is Y · X · Z, so a column vector is turned about Z first, and X is negated, which
 * makes m[1][2] the sine of `rotate_x`.
 */
#include "qm/core/model/clip/turns.hpp"

#include <algorithm>
#include <cmath>

namespace qm_core::model::clip::turns {

namespace {
constexpr double kRad = 3.14159265358979323846 / 180.0;
}  // namespace

M3 mul(const M3& a, const M3& b) {
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}
M3 rot_x(double deg) {
  const double c = std::cos(deg * kRad), s = std::sin(deg * kRad);
  return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
M3 rot_y(double deg) {
  const double c = std::cos(deg * kRad), s = std::sin(deg * kRad);
  return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
M3 rot_z(double deg) {
  const double c = std::cos(deg * kRad), s = std::sin(deg * kRad);
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

M3 orientation(double rotation, double rotate_x, double rotate_y) {
  return mul(mul(rot_y(rotate_y), rot_x(-rotate_x)), rot_z(rotation));
}

Angles angles_of(const M3& m) {
  Angles a;
  a.rotate_x = float(std::asin(std::clamp(m[1][2], -1.0, 1.0)) / kRad);
  // Near ±90° of `rotate_x` the other two turns share one axis and can't be told apart, so
  // `rotation` becomes 0 and `rotate_y` takes the whole turn.
  if (std::fabs(m[1][2]) < 0.9999) {
    a.rotation = float(std::atan2(m[1][0], m[1][1]) / kRad);
    a.rotate_y = float(std::atan2(m[0][2], m[2][2]) / kRad);
  } else {
    a.rotation = 0;
    a.rotate_y = float(std::atan2(-m[2][0], m[0][0]) / kRad);
  }
  return a;
}

}  // namespace qm_core::model::clip::turns
