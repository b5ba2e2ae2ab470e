#pragma once

// Clips that draw nothing of their own and act on what lies below them: colour layers and
// film looks become colour-layer records of the scene, focus layers blur ramps over the frame.

#include <span>

#include "qm/core/model/clip/clip_eval.hpp"
#include "looks/focus_pass.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "qm/engine/scene/scene_camera.hpp"

namespace qm_engine::scene {

// True when the clip is an adjustment layer (whatever it added); false for every other clip.
// A focus layer that follows the pointer of the recording under it finds that recording's
// picture among `boxes` (the boxes drawn so far in this frame) and keeps its focus on it.
bool push_adjustment_layer(draw_list::Scene&, const FrameProject& project,
                           std::span<const ClipBox> boxes, const qm_core::model::clip::Clip&,
                           Time time, const FrameConstants&);

// Where a point of a clip's cropped picture (shares of its crop, as a followed pointer is kept)
// shows on the canvas through the box the clip is drawn in: back to shares of the source, turned
// by the box's quarter turns, placed through the shown part into the box's rectangle (turned over
// there when the clip is mirrored), turned with the box about its centre, and held to the canvas.
std::array<float, 2> point_through_box(const ClipBox& box, std::array<float, 2> in_crop,
                                       std::array<float, 4> crop, float aspect, bool flip_h = false,
                                       bool flip_v = false);

// A clip's focus blur as a blur ramp over its placement (canvas fractions and degrees, as
// `quad_of` gives them): the ramp that keeps the focus region sharp; none for the lens shape
// outside a device mockup (drawn by the layer itself) or below half a pixel of blur.
// `strength` scales the settings' blur to pixels.
std::optional<draw_list::Ramp> focus_ramp(const qm_core::model::clip::Clip&,
                                          const looks::FocusQuad&, Time time, const FrameConstants&,
                                          float strength);
// A clip's blur ramp (its blur growing across its placement from start to end along its
// direction, or outwards from the middle), or none below half a pixel.
std::optional<draw_list::Ramp> blur_ramp(const qm_core::model::clip::Clip&, const looks::FocusQuad&,
                                         Time time, const FrameConstants&);
// A layer's own blur over its placement: its blur ramp, else its focus blur.
std::optional<draw_list::Ramp> layer_ramp(const qm_core::model::clip::Clip&,
                                          const looks::FocusQuad&, Time time,
                                          const FrameConstants&);
looks::FocusQuad quad_of(const Pose& seen);
// A video layer's placement as its record draws it (a device mockup's screen included).
looks::FocusQuad quad_of(const draw_list::Camera&);

// The key's twelve selection numbers, or none when it selects everything and changes nothing.
std::optional<std::array<draw_list::Vec4, 3>> color_key_params(
    const qm_core::model::clip::ClipColorKey&);

}  // namespace qm_engine::scene
