// A layer's orientation in 3-D as one rotation matrix, and back into its three angles: the
// turn about the view axis (`rotation`), the tilt (`rotate_x`, + leans the top away) and the
// turn about the vertical (`rotate_y`). Degrees; right-handed rotations, x right, y down.
#pragma once

#include <array>

namespace qm_core::model::clip::turns {

using M3 = std::array<std::array<double, 3>, 3>;

M3 mul(const M3& a, const M3& b);
M3 rot_x(double degrees);
M3 rot_y(double degrees);
M3 rot_z(double degrees);

// Ry(rotate_y) · Rx(−rotate_x) · Rz(rotation).
M3 orientation(double rotation, double rotate_x, double rotate_y);

struct Angles {
  float rotation = 0;
  float rotate_x = 0;
  float rotate_y = 0;
};
// The angles of an orientation; at a tilt of ±90 degrees (gimbal lock) the turn goes into
// `rotate_y` and `rotation` is 0.
Angles angles_of(const M3& m);

}  // namespace qm_core::model::clip::turns
