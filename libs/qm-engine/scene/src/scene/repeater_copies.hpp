#pragma once

// Where a repeater's copies of a layer stand.

#include <span>
#include <vector>

#include "qm/core/model/clip/repeat_copies.hpp"
#include "qm/engine/scene/scene_camera.hpp"

namespace qm_engine::scene {

// The layer's pose (before the camera) moved to each copy; `aspect` is the canvas's
// width / height, since offsets are measured against its height.
std::vector<Pose> repeater_poses(const Pose& layer,
                                 std::span<const qm_core::model::motion_tools::RepeaterCopy> copies,
                                 float aspect);

}  // namespace qm_engine::scene
