/*
 * Places effect layers in 3D space and projects them to the canvas. layer_matrix_3d turns a
 * layer's transform into a matrix, compose_affine_3d puts it inside its parent's space, and
 * project_plane gives the mapping from the screen back to the layer. Matrices are three rows of
 * four numbers, row by row, with the translation last in each row. A layer that is flattened to
 * nothing or seen edge-on has no usable mapping and gives nullopt. group_canvas stands apart and
 * picks the pixel size of a group's canvas.
 */
#include "qm/engine/effects/layer_space.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qm_engine::effects::layer_space {

namespace {

constexpr double kDegrees = std::numbers::pi / 180.0;

// A value with keys counts as non-zero even where they all hold 0, so a layer does not change
// paths in the middle of an animation.
bool is_zero(const te::Value& v) { return v.keys.empty() && v.value == 0.0f; }

}  // namespace

bool takes_3d_path(const eg::LayerTransform& t) {
  return !is_zero(t.rotate_x) || !is_zero(t.rotate_y) || !is_zero(t.z) || !is_zero(t.anchor_z);
}

// Scales, shears and rotates in the plane first, then turns about x and then about y, all around
// the anchor, and moves last. Horizontal distances are fractions of w, while vertical ones and
// depth are fractions of h.
std::optional<Affine3> layer_matrix_3d(const eg::LayerTransform& t, const ValueScope& scope,
                                       double w, double h) {
  auto val = [&](const te::Value& v, float lo, float hi, float fallback) {
    return double(checked(value_at(v, scope), lo, hi, fallback));
  };
  const double s = val(t.scale, -1000, 1000, 1);
  const double sx = val(t.scale_x, -1000, 1000, 1) * s, sy = val(t.scale_y, -1000, 1000, 1) * s;
  const double th = val(t.rotation, -1e6f, 1e6f, 0) * kDegrees;
  const double k = std::tan(val(t.skew, -89, 89, 0) * kDegrees);
  // L: rotation x scale x a horizontal shear by k.
  const double l00 = sx * std::cos(th), l01 = k * sx * std::cos(th) - sy * std::sin(th);
  const double l10 = sx * std::sin(th), l11 = k * sx * std::sin(th) + sy * std::cos(th);
  // Works out to sx * sy, as rotation and shear leave area unchanged. A scale at or near 0
  // therefore ends here, since such a layer could not be mapped back.
  const double det = l00 * l11 - l01 * l10;
  if (!std::isfinite(det) || std::abs(det) < 1e-8) return std::nullopt;
  // The minus sign makes a positive turn, taken alone, give points with larger y than the anchor a
  // smaller z, which project_plane draws larger.
  const double ax = -val(t.rotate_x, -1e6f, 1e6f, 0) * kDegrees;
  const double ay = val(t.rotate_y, -1e6f, 1e6f, 0) * kDegrees;
  const double rx[3][3] = {
      {1, 0, 0}, {0, std::cos(ax), -std::sin(ax)}, {0, std::sin(ax), std::cos(ax)}};
  const double ry[3][3] = {
      {std::cos(ay), 0, std::sin(ay)}, {0, 1, 0}, {-std::sin(ay), 0, std::cos(ay)}};
  const double l3[3][3] = {{l00, l01, 0}, {l10, l11, 0}, {0, 0, 1}};
  double ryx[3][3]{}, a[3][3]{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int n = 0; n < 3; ++n) ryx[i][j] += ry[i][n] * rx[n][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int n = 0; n < 3; ++n) a[i][j] += ryx[i][n] * l3[n][j];
  const double c[3] = {val(t.anchor_x, -100, 100, 0.5f) * w, val(t.anchor_y, -100, 100, 0.5f) * h,
                       val(t.anchor_z, -100, 100, 0) * h};
  const double o[3] = {val(t.x, -100, 100, 0) * w, val(t.y, -100, 100, 0) * h,
                       val(t.z, -100, 100, 0) * h};
  Affine3 m{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[std::size_t(i * 4 + j)] = a[i][j];
    // Keeps the anchor fixed under the turn and then adds the move. With w at 200, a scale of 2
    // and the anchor at 0.5, c is 100 and the translation is 100 - 200 = -100, so x = 100 stays at
    // 100.
    m[std::size_t(i * 4 + 3)] = o[i] + c[i] - (a[i][0] * c[0] + a[i][1] * c[1] + a[i][2] * c[2]);
  }
  if (!std::ranges::all_of(m, [](double v) { return std::isfinite(v); })) return std::nullopt;
  return m;
}

// Gives the depth of each layer's centre in the order of the input, without sorting. The results
// point into `layers`, which must outlive them. A layer with no matrix gets the lowest possible
// depth.
LayerDepths layer_depths(const std::vector<eg::EffectGraphLayer>& layers, const ValueScope& scope,
                         double w, double h, const Affine3& space) {
  LayerDepths out;
  out.reserve(layers.size());
  for (const auto& l : layers) {
    double depth = std::numeric_limits<double>::lowest();
    if (const auto m = layer_matrix_3d(l.transform, scope, w, h)) {
      const Affine3 seen = compose_affine_3d(space, *m);
      // The z row of the matrix applied to the centre. seen[10] is left out because the layer's
      // own plane lies at z = 0.
      depth = seen[8] * (w / 2) + seen[9] * (h / 2) + seen[11];
    }
    out.emplace_back(depth, &l);
  }
  return out;
}

// The result applies c first and then p. The fourth row is taken as 0 0 0 1, which is why p's
// translation enters only in the last column.
Affine3 compose_affine_3d(const Affine3& p, const Affine3& c) {
  Affine3 r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      double v = 0;
      for (int n = 0; n < 3; ++n) v += p[std::size_t(i * 4 + n)] * c[std::size_t(n * 4 + j)];
      if (j == 3) v += p[std::size_t(i * 4 + 3)];
      r[std::size_t(i * 4 + j)] = v;
    }
  }
  return r;
}

// Projects the layer's plane z = 0 as seen from a distance of perspective * h, around the canvas
// centre. With D at 1000, a point at depth 1000 has w' = 2 and lands at half its distance from the
// centre. The third matrix column drops out because z is 0.
std::optional<Projected> project_plane(const Affine3& m, double w, double h, double perspective) {
  const double d = perspective * h;
  auto at = [&](int r, int c) { return m[std::size_t(r * 4 + c)]; };
  // From (u, v, 1) to (screen x, screen y, 1) times w' = (D + Z) / D.
  const double f[9] = {at(0, 0) + (w / 2) * at(2, 0) / d,
                       at(0, 1) + (w / 2) * at(2, 1) / d,
                       at(0, 3) + (w / 2) * (d + at(2, 3)) / d - w / 2,
                       at(1, 0) + (h / 2) * at(2, 0) / d,
                       at(1, 1) + (h / 2) * at(2, 1) / d,
                       at(1, 3) + (h / 2) * (d + at(2, 3)) / d - h / 2,
                       at(2, 0) / d,
                       at(2, 1) / d,
                       (d + at(2, 3)) / d};
  const double q = f[0] * (f[4] * f[8] - f[5] * f[7]) - f[1] * (f[3] * f[8] - f[5] * f[6]) +
                   f[2] * (f[3] * f[7] - f[4] * f[6]);
  if (!std::isfinite(q) || std::abs(q) < 1e-12) return std::nullopt;
  Projected p;
  // The inverse as the matrix of cofactors divided by the determinant q, row by row. It takes a
  // screen point back to layer coordinates, up to a division by its third result.
  p.inverse = {(f[4] * f[8] - f[5] * f[7]) / q, (f[2] * f[7] - f[1] * f[8]) / q,
               (f[1] * f[5] - f[2] * f[4]) / q, (f[5] * f[6] - f[3] * f[8]) / q,
               (f[0] * f[8] - f[2] * f[6]) / q, (f[2] * f[3] - f[0] * f[5]) / q,
               (f[3] * f[7] - f[4] * f[6]) / q, (f[1] * f[6] - f[0] * f[7]) / q,
               (f[0] * f[4] - f[1] * f[3]) / q};
  const double det_a = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                       at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                       at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
  // A mirrored layer flips the sign of both determinants, so the product stays positive. Only a
  // plane turned away from the viewer makes them differ.
  p.turned_away = det_a * q < 0;
  return p;
}

// For a canvas of 1920 by 1080 and an aspect of 1, cover gives 1920 by 1920 and contain gives 1080
// by 1080. Other fits keep the canvas size. An aspect that is not finite or not above 0 is
// replaced by the canvas's own.
std::array<std::uint32_t, 2> group_canvas(float aspect, eg::MediaFit fit, std::uint32_t width,
                                          std::uint32_t height) {
  const double W = width, H = height;
  const double a = std::isfinite(aspect) && aspect > 0 ? double(aspect) : W / std::max(H, 1.0);
  double gw = W, gh = H;
  const bool wider = W / std::max(H, 1.0) > a;
  if (fit == eg::MediaFit::cover) {
    gw = wider ? W : a * H;
    gh = wider ? W / a : H;
  } else if (fit == eg::MediaFit::contain) {
    gw = wider ? a * H : W;
    gh = wider ? H : W / a;
  }
  auto side = [](double v) {
    // Clamped before the cast, so the conversion to an unsigned number stays in range and no side
    // becomes 0.
    return std::uint32_t(std::clamp(std::round(v), 1.0, 8192.0));  // ties away from zero
  };
  return {side(gw), side(gh)};
}

}  // namespace qm_engine::effects::layer_space
