#pragma once

// A layer's motion blur: how its box moves, turns and grows across the shutter, spread onto the
// quads and sprites it drew.

#include <array>
#include <cstddef>
#include <optional>

#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::scene {

struct LayerMotion {
  std::array<float, 2> centre{};  // the box's centre now, output px
  std::array<float, 2> move{};    // how far the centre travels across the shutter, output px
  float turn = 0;                 // radians turned across the shutter
  float growth = 0;               // relative change of size across the shutter
  bool operator==(const LayerMotion&) const = default;
};

// None when motion blur is off for the clip, an end of the shutter is culled, or the sweep is
// under half a pixel. `seen` is the clip's placement now, through the camera.
std::optional<LayerMotion> layer_motion_blur(const FrameProject& project,
                                             const qm_core::model::clip::Clip& clip, Time time,
                                             const Pose& seen, const FrameConstants& k);

// The motion of the point (x, y) of the layer: (move x, move y, turn, growth), the move with
// the point's own share of the turn and growth.
draw_list::Vec4 motion_of_point(const LayerMotion&, float x, float y);

// Every quad from `first_quad` on and every sprite from `first_sprite` on moves with the layer.
void spread_motion_blur(const LayerMotion&, draw_list::Scene&, std::size_t first_quad,
                        std::size_t first_sprite);

}  // namespace qm_engine::scene
