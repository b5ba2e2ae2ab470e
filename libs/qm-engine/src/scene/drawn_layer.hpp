#pragma once

// A clip drawn by the clip layer assembly rather than from footage.

#include <vector>

#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::scene {

// Pushes the clip's own draw steps (quads, sprites) and collects its privacy shapes; false when
// the clip draws nothing (no content, a pose that is not a number, fully transparent).
bool push_drawn_layer(compositor::Scene& scene, std::vector<compositor::PrivacyShape>& privacy,
                      const qm_core::model::project::Project& project,
                      const qm_core::model::clip::Clip& clip, Time time, const FrameConstants& k);

}  // namespace qm_engine::scene
