#pragma once

// Effect layers in 3D and on canvases of their own: a layer's 3D matrix (its plane moved to the
// anchor, scaled, skewed and turned in the plane, tilted, turned and moved), the composition of
// two such matrices (a `three_d` group's kids share the group's space), the plane as the
// effect's camera sees it (the inverse homography from screen pixels to layer pixels, and
// whether the plane shows its back), and the canvas a group with its own aspect draws its kids
// on. Units: canvas pixels, x right, y down, z away from the viewer.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "qm/engine/effects/effect_values.hpp"

namespace qm_engine::effects::layer_space {

// Rows of a 3 x 4 affine matrix [A | t] from layer pixels (u, v, w) to 3D pixels.
using Affine3 = std::array<double, 12>;

// Whether the layer leaves the flat road: tilt, turn, depth or anchor depth keyed or not 0.
bool takes_3d_path(const eg::LayerTransform& t);

// None when the plane's own 2D part folds it or a number is not finite.
std::optional<Affine3> layer_matrix_3d(const eg::LayerTransform& t, const ValueScope& scope,
                                       double width, double height);

// P after C (the implicit last row 0 0 0 1 on both).
Affine3 compose_affine_3d(const Affine3& p, const Affine3& c);

// Each layer's depth in a 3D context, in the order given: the z at which the middle of the
// canvas lands through the layer's matrix and then the context's `space`; the lowest double for
// a layer whose matrix folds. Drawn farthest first (a stable sort by descending depth).
using LayerDepths = std::vector<std::pair<double, const eg::EffectGraphLayer*>>;
LayerDepths layer_depths(const std::vector<eg::EffectGraphLayer>& layers, const ValueScope& scope,
                         double width, double height, const Affine3& space);

struct Projected {
  std::array<double, 9> inverse{};  // screen pixel -> layer pixel, divided by the third row
  bool turned_away = false;
};
// The layer's plane (w = 0) seen from a camera `perspective` canvas heights in front of the
// middle of the canvas; none when the projection folds.
std::optional<Projected> project_plane(const Affine3& m, double width, double height,
                                       double perspective);

// The canvas, in pixels, of a group made for `aspect` (width / height) fitted to the effect's
// canvas: cover fills it, contain fits inside it, stretch takes it as it is.
std::array<std::uint32_t, 2> group_canvas(float aspect, eg::MediaFit fit, std::uint32_t width,
                                          std::uint32_t height);

}  // namespace qm_engine::effects::layer_space
