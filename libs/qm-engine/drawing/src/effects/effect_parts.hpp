#pragma once

// What the effect pass's source files share: the state of one stack walk, where a layer is
// drawn, and the few rules of numbers more than one of them reads.

#include <algorithm>
#include <array>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "qm/engine/effects/effect_pass.hpp"
#include "qm/engine/effects/layer_space.hpp"

namespace qm_engine::effects {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

// `v` with each number that is not finite made 0.
Vec4 finite(Vec4 v);

// A flat layer transform: the forward map's inverse rows (target pixel to layer pixel) and
// whether the forward map is the identity.
struct FlatMap {
  Vec4 m0{1, 0, 0, 0}, m1{0, 1, 0, 0};
  bool identity = true;
};

// The flat map of a layer's transform on a w x h canvas; none when the map flattens it.
std::optional<FlatMap> flat_map(const eg::LayerTransform& t, const ValueScope& scope, float w,
                                float h);

// Whether the layer is drawn at progress `p`.
bool in_range(const eg::EffectGraphLayer& layer, float p);

// A blur of a radius under this (frame pixels at 1080p scale) is not drawn.
constexpr float kSmallestBlur = 0.3f;
// The shortest directional blur (frame pixels) drawn from its picture halved: its 32 samples
// a frame pixel or more apart.
constexpr float kHalvedStreak = 32.0f;

// The gaussian sigma, in texels of a picture `scale` times smaller than the frame, of a blur of
// `radius` frame pixels.
float blur_sigma(float radius, float scale);

// How many times a blur of `sigma` texels is halved before its gaussian passes: while the
// sigma left is over 2, at most six times.
int blur_halvings(float sigma);

// The taps each side of a gaussian pass of `sigma` texels (at least 0.3): out to three sigmas,
// 1 to 32, less those whose share is under 1/512 of the whole.
int gaussian_taps(float sigma);

// The sigma a blur's gaussian passes are given after `halvings` halvings of a blur of `sigma`
// texels at the size it starts from: the spread the halvings and the stretch back up make
// themselves is taken off, and the rest is in texels of the halved size.
float sigma_after_halvings(float sigma, int halvings);

// The record of a run of per-pixel filters: their count in v[0].x, the i-th's kind in
// v[1 + 4i].x and its numbers from v[2 + 4i].
Fx run_record(float kind, const std::vector<PointFilter>& run);

// The state of one stack walk.
struct EffectPass::Stack {
  std::uint32_t width = 1, height = 1;
  // The 3D space a `three_d` group gives its kids; none on a flat canvas.
  std::optional<layer_space::Affine3> space;
  double perspective = 1.8;  // the effect camera's distance in canvas heights
  ValueScope scope;
  EffectInputs inputs;
  float seconds = 0;
  float k() const { return float(std::min(width, height)) / 1080.0f; }
  float value(const te::Value& v, float lo, float hi, float fallback) const {
    return checked(value_at(v, scope), lo, hi, fallback);
  }
};

// Where a layer is drawn: the flat map of its transform, and for a layer in 3D, drawn
// untransformed first, the card's projection it is then laid through.
struct EffectPass::Placement {
  FlatMap map;
  std::optional<std::array<double, 9>> card;
};

}  // namespace qm_engine::effects
