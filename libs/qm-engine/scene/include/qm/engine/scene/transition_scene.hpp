#pragma once

// The frame of a moment as the renderer asks for it: a clip that lets the lanes under it show
// through drawn over the rest, else a running clip transition drawn from its two sides, else
// the plain frame. Transitions are composed here, in the draw list; the compositor only sees
// ordinary items.

#include <cstdint>
#include <optional>

#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::transitions {

// The draw list of one output frame with transitions and covering clips applied.
scene::FrameScene scene_at(const scene::FrameProject& project, qm_core::Time time,
                           std::uint32_t width, std::uint32_t height);
// The same for the whole project, its facts looked up first.
scene::FrameScene scene_at(const qm_core::model::project::Project& project, qm_core::Time time,
                           std::uint32_t width, std::uint32_t height);

}  // namespace qm_engine::transitions
