#pragma once

// Clips that draw nothing of their own and act on what lies below them: colour layers and
// film looks become colour-layer records of the scene, focus layers blur ramps over the frame.

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::scene {

// True when the clip is an adjustment layer (whatever it added); false for every other clip.
bool push_adjustment_layer(compositor::Scene&, const qm_core::model::clip::Clip&, Time time,
                           const FrameConstants&);

// A focus blur over a layer's box (centre and half size in output pixels, turn in radians):
// the ramp that keeps the focus region sharp; none for the lens shape (drawn by the layer
// itself) or below half a pixel of blur. `strength` scales the settings' blur to pixels.
std::optional<compositor::Ramp> focus_ramp(const qm_core::model::clip::FocusValues&,
                                           compositor::Vec4 box, float turn, float strength,
                                           qm_core::model::blur_ramp::BlurRampFalloff);

// The key's twelve selection numbers, or none when it selects everything and changes nothing.
std::optional<std::array<compositor::Vec4, 3>> color_key_params(
    const qm_core::model::clip::ClipColorKey&);

}  // namespace qm_engine::scene
