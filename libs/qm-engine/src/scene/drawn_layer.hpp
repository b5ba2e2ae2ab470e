#pragma once

// A clip drawn by the layer drawers rather than from footage.

#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::scene {

// Pushes the clip's own draw steps; false when nothing was drawn. Shapes are drawn here as
// one quad; text, picture and the other clip layers come from the clip layer assembly once it
// is there, and add nothing until then.
bool push_drawn_layer(compositor::Scene& scene, const qm_core::model::clip::Clip& clip, Time time,
                      const FrameConstants& k);

}  // namespace qm_engine::scene
