#pragma once

// While this thread renders through a chosen view (the camera override), the frame's
// background is the override's colour and the project backdrop is drawn as a sprite.

#include <array>
#include <optional>

namespace qm_engine::scene {

std::optional<std::array<float, 3>> render_override();

}  // namespace qm_engine::scene
