#pragma once

// The frame's scene lights (at most eight records, the ambient level) and the light pass
// plane of the canvas that the lit layers shade against.

#include <vector>

#include "qm/engine/scene/frame_scene.hpp"
#include "scene/light_shadows.hpp"

namespace qm_engine::scene {

// Fills the scene's lights and ambient from the light clips showing at the time, and the
// lights that cast shadows; true when the frame is lit (a light record, or ambient above 0).
bool collect_lights(const FrameProject& project, Time time, const FrameConstants& k,
                    draw_list::Scene& scene, std::vector<ShadowLight>& shadow_lights);

// How far a layer's plane (its placement through the camera) lies in front of the camera, in
// canvas heights: lit layers shade by it when it is at least 0.05.
float plane_depth(const FrameConstants& k, const Pose& seen);

// The light-shading material value: gloss in whole hundredths plus the shine below one.
float material_value(const qm_core::model::clip::Clip& clip);

// The canvas plane seen through the camera, as one multiply quad; nothing when culled.
void push_light_pass(const FrameConstants& k, draw_list::Scene& scene);

}  // namespace qm_engine::scene
