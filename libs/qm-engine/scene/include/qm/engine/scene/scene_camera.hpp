#pragma once

// The scene camera in force at a time and the projection of a clip's pose through it, with
// perspective, orbit, roll, zoom, dolly and depth of field. Space: canvas fractions across and
// down, depths in canvas heights, z away from the viewer.

#include <optional>
#include <utility>
#include <vector>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"
#include "qm/engine/layers/frame_project.hpp"

namespace qm_engine::scene {

struct SceneCamera {
  float x = 0, y = 0;                // pan, canvas fractions
  float rotate_x = 0, rotate_y = 0;  // orbit, degrees
  float focus_depth = 0;             // px at 1080p
  float focus_blur = 0;              // px at 1080p a quarter canvas height off focus
  float scale = 1;                   // zoom, at least 0.01
  float rotation = 0;                // roll, degrees
  float z = 0;                       // dolly, px at 1080p
  float distance = 1.8f;             // canvas heights
  bool active = false;
  bool include_video = true;
  bool sort_by_depth = false;
  bool operator==(const SceneCamera&) const = default;
};

// This thread's chosen view: while set, every frame it renders is seen through it.
struct CameraOverride {
  float x = 0, y = 0, rotate_x = 0, rotate_y = 0;
  float distance = 1.8f;  // canvas heights to the canvas
};
void set_camera_override(std::optional<CameraOverride> view);
std::optional<CameraOverride> camera_override();

SceneCamera camera_at(const layers::FrameProject& project, qm_core::Time t, float aspect);
SceneCamera camera_at(const qm_core::model::project::Project& project, qm_core::Time t,
                      float aspect);

using Pose = qm_core::model::clip::AnimatedTransform;
// None when the layer is behind the camera or too near to draw. An inactive camera passes a
// pose at depth 0 through unchanged.
std::optional<Pose> camera_project(const SceneCamera& camera, const Pose& pose, float aspect);

// The depth of the pose's centre in front of the camera.
float camera_depth(const SceneCamera& camera, const Pose& pose, float aspect);

// Each clip's depth key at the time, in the order given: its box centre turned and tilted with
// the camera, `k` the horizontal factor (the aspect); z / 1080 under an unturned camera, larger
// farther. `camera_depths_at` keys the clips at those indices of the list.
using DepthKeys = std::vector<std::pair<const qm_core::model::clip::Clip*, float>>;
DepthKeys camera_depths(const std::vector<const qm_core::model::clip::Clip*>& clips,
                        qm_core::Time time, const SceneCamera& camera, float k);
DepthKeys camera_depths_at(const std::vector<std::size_t>& indices,
                           const std::vector<const qm_core::model::clip::Clip*>& clips,
                           qm_core::Time time, const SceneCamera& camera, float k);

}  // namespace qm_engine::scene
