// A clip's world transform: its own evaluated transform carried further by the motions of the
// groups it belongs to and by the parent clip it follows. Pure functions of the project and the
// time, so any frame can be worked out alone.
//
// Positions are composed in the aspect space, where x is multiplied by the canvas aspect A
// (width over height), so that turns are not sheared by the canvas shape; results are turned
// back into shares of the canvas at the end.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/world_placement.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::project {

// A layer moves with at most this many parents above it (its parent, that one's, and so on):
// placement follows a chain no further, linking refuses a longer one and the project check
// reports one read from a file.
inline constexpr std::size_t most_parents_above = 32;

// The canvas aspect of the project's shape (16:9 when it has none of its own).
float canvas_aspect(const Project& project);

// A turn, a uniform scale and a move in the aspect space: p -> (a·x + b·y + tx, c·x + d·y + ty).
// `turn` keeps the angle in degrees as it was composed, so whole turns and angles past 180 are
// not folded back into one turn.
struct Affine2 {
  double a = 1, b = 0, tx = 0;
  double c = 0, d = 1, ty = 0;
  double turn = 0;

  // The map that scales by `scale` and turns by `degrees` (clockwise on screen) about `about`,
  // then moves by `move`.
  static Affine2 about(std::array<double, 2> about, double scale, double degrees,
                       std::array<double, 2> move = {0, 0});
  std::array<double, 2> apply(std::array<double, 2> p) const;
  // This map after `first`: p -> this(first(p)).
  Affine2 after(const Affine2& first) const;
  double det() const { return a * d - b * c; }
  // None when the map folds the plane (absolute determinant under 1e-9, or not a number).
  std::optional<Affine2> inverse() const;
};

// A group motion's eight values at a time from the group's start: each from its keys when it
// has any, else the motion's own value.
struct MotionValues {
  float x = 0;
  float y = 0;
  float scale = 1;
  float rotation = 0;
  float opacity = 1;
  float rotate_x = 0;
  float rotate_y = 0;
  float z = 0;
};
MotionValues motion_values_at(const clip::GroupMotion& motion, Time since_start);

// One moving group of the project.
struct GroupMotionEntry {
  clip::GroupMotion motion;
  GroupId group;
  Time start{};                      // the earliest start among the group's clips
  std::array<double, 2> pivot{};     // aspect space
  double depth = 0;                  // the middle of the members' depths, in canvas heights
};

class GroupMotionTable {
 public:
  // One entry per group id found in any clip's group motions whose motion moves something
  // (keys, an explicit pivot, or a value away from rest); the first record found is the one.
  static GroupMotionTable build(const Project& project, float aspect);
  const GroupMotionEntry* find(const GroupId& group) const;
  const std::vector<GroupMotionEntry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<GroupMotionEntry> entries_;
};

// The placement and opacity that the clip's groups give it at timeline time `at`: each moving
// group of its membership, innermost first, scales and turns about its pivot and then moves;
// the opacities multiply, each held to 0–1. With `stop`, only the groups inside that group
// count (none when the clip is not in it).
struct GroupPlacement {
  Affine2 map;
  float opacity = 1;
};
GroupPlacement group_matrix(const clip::Clip& clip, Time at, const GroupMotionTable& table,
                            float aspect, const GroupId* stop = nullptr);

// The motion of one group alone at timeline time `at`: identity when the group does not move.
Affine2 group_motion_map(const GroupMotionTable& table, const GroupId& group, Time at,
                         float aspect);

// The clip's own placement: from the box's own frame (its pivot point at the origin) to the
// canvas, turned by `pose.rotation` and scaled by `pose.scale` about that pivot (the box's
// centre, or the clip's `pivot` shares of its box). A parent's resting placement undone and its
// placement now applied carries a child along with the parent's moves, turns and scaling.
Affine2 own_placement(const clip::AnimatedTransform& pose,
                      const std::optional<std::array<float, 2>>& pivot, float aspect);

// The clip's world placement through its parent chain (at most 32 parents deep) and, at the
// root of the chain, its groups. `pose` is the clip's own evaluated transform at `at`.
Affine2 parent_matrix(const Project& project, const clip::Clip& clip,
                      const clip::AnimatedTransform& pose, Time at, const GroupMotionTable& table,
                      float aspect);

// The clip's evaluated transform at timeline time `at` in world terms: position, rotation,
// scale, opacity, tilts and depth replaced; its box keeps its size.
clip::AnimatedTransform world_transform(const Project& project, const clip::Clip& clip, Time at,
                                        const GroupMotionTable& table, float aspect);
// The same from the clip's own transform `pose` at `at`.
clip::AnimatedTransform world_from(const Project& project, const clip::Clip& clip,
                                   const clip::AnimatedTransform& pose, Time at,
                                   const GroupMotionTable& table, float aspect);
// `world_transform` with the project's aspect and a table built for this one call.
clip::AnimatedTransform world_transform_at(const Project& project, const clip::Clip& clip, Time at);

// The world placement of one project for the renderer: installed on the rendering thread
// (`clip::WorldPlacementScope`), it makes every transform read during a frame a world one.
// Clips that are not the project's own (copies a frame makes) are placed by what they carry:
// their groups, pivot and parent id.
class WorldTransforms final : public clip::WorldPlacement {
 public:
  WorldTransforms(const Project& project, float aspect);
  void place(const clip::Clip& clip, Time at, clip::AnimatedTransform& pose) const override;
  const GroupMotionTable& table() const { return table_; }
  float aspect() const { return aspect_; }

 private:
  const Project* project_;
  float aspect_;
  GroupMotionTable table_;
};

// None when no clip has a parent, a pivot or group motions (the project renders as it is);
// else the world placement that the renderer installs for the frame. The project must outlive
// the result.
std::optional<WorldTransforms> with_world_transforms(const Project& project);

}  // namespace qm_core::model::project
