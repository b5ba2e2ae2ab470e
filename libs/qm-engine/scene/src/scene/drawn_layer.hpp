#pragma once

// A clip drawn by the clip layer assembly rather than from footage.

#include <vector>

#include "qm/engine/scene/frame_scene.hpp"
#include "scene/zoom_at.hpp"

namespace qm_engine::scene {

// Pushes the clip's own draw steps (quads, sprites) and collects its privacy shapes; false when
// the clip draws nothing (no content, a pose that is not a number, fully transparent). Every
// copy carries the clip's reveal over its placed box, its lens focus and, in a `lit` frame, its
// plane's depth; echoes come first, then repeater copies laid under the clip (farthest first),
// and a glitch draws the clip three times, unless the clip's or its lane's effects are off; a
// flash draws it once more in white; with motion blur on, what it drew blurs along its move;
// repeater copies laid over the clip come last (not while it glitches). A `zoom` window (the
// zoom blocks' on a framed picture) scales the clip and its echoes so that it fills the frame.
bool push_drawn_layer(draw_list::Scene& scene, std::vector<draw_list::PrivacyShape>& privacy,
                      const FrameProject& project, const qm_core::model::clip::Clip& clip,
                      Time time, const FrameConstants& k, bool lit = false,
                      const ZoomRect* zoom = nullptr);

// The lens focus a layer's items carry to the shaders: the sharp depth in output px (held to
// 4000) times 4096 plus the blur in output px (held to 4095), negative for bokeh with a blur.
float lens_focus(float blur_1080, float sharp, bool bokeh, float unit, float height);

}  // namespace qm_engine::scene
