#pragma once

// The project backdrop as one full-canvas plane seen through the chosen view: a picture, a
// gradient or the background colour, so that it turns and moves with the canvas.

#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::scene {

// None when the canvas plane is behind the camera.
std::optional<draw_list::Sprite> backdrop_sprite(const qm_core::model::project::Project& project,
                                                 const FrameConstants& k,
                                                 std::array<float, 3> background);

}  // namespace qm_engine::scene
