/*
 * Gives a fixed dark background colour while this thread has a camera override, otherwise nothing.
 */
#include "scene/render_override.hpp"

#include "qm/engine/scene/scene_camera.hpp"

namespace qm_engine::scene {

std::optional<std::array<float, 3>> render_override() {
  if (!camera_override()) return std::nullopt;
  return std::array<float, 3>{0.035f, 0.035f, 0.045f};
}

}  // namespace qm_engine::scene
