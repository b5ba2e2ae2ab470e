/*
 * Applies each copy's offset, turn, scale and opacity to the layer's pose, keeping the copies'
 * order. At 16:9 across is 1920, so a dx of 192 adds 0.1 to x.
 */
#include "scene/repeater_copies.hpp"

#include <algorithm>

namespace qm_engine::scene {

std::vector<Pose> repeater_poses(const Pose& layer,
                                 std::span<const qm_core::model::motion_tools::RepeaterCopy> copies,
                                 float aspect) {
  std::vector<Pose> out;
  out.reserve(copies.size());
  const float across = 1080 * std::max(aspect, 1e-6f);
  for (const auto& c : copies) {
    Pose p = layer;
    p.x += c.dx / across;
    p.y += c.dy / 1080;
    p.rotation += c.rotation;
    p.scale *= c.scale;
    p.opacity *= c.opacity;
    out.push_back(p);
  }
  return out;
}

}  // namespace qm_engine::scene
