// A picture layer's bone rig at work: the limits a skeleton must keep, the bones' pose at a
// time, a two-bone inverse-kinematics solve and the automatic grid skin. The records are in
// model/clip/rig.hpp. Coordinates are fractions of the layer; lengths and angles are measured
// with x times the skeleton's aspect, so that bones turn in pixel proportions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip/rig.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::skeleton {

// Moves a rest point (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct BoneMatrix {
  float a = 1;
  float b = 0;
  float c = 0;
  float d = 1;
  float e = 0;
  float f = 0;
  bool operator==(const BoneMatrix&) const = default;
};

struct IkSolution {
  std::uint16_t parent = 0;
  float parent_angle = 0;  // degrees
  std::uint16_t end = 0;
  float end_angle = 0;
  bool operator==(const IkSolution&) const = default;
};

// The first limit the skeleton breaks, as Invalid; `clip_duration` bounds the key times when
// the skeleton has no animation length of its own.
std::expected<void, edit::CoreError> check(const Skeleton& skeleton, Time clip_duration);

// One matrix per bone, in bone order, at clip time `t`.
std::vector<BoneMatrix> pose(const Skeleton& skeleton, Time t);

// The angles that bring the end joint of bone `end` (and its parent) to the target, a point of
// the layer; a negative `bend` bends the other way.
std::expected<IkSolution, edit::CoreError> solve_ik(const Skeleton& skeleton, std::size_t end,
                                                    float target_x, float target_y, Time t,
                                                    float bend);

// Replaces the mesh by a grid of `columns` × `rows` cells weighted to the nearest bones.
std::expected<void, edit::CoreError> bind_grid(Skeleton& skeleton, std::uint32_t columns,
                                               std::uint32_t rows);

}  // namespace qm_core::model::skeleton
