#pragma once

// The walk over the frame's layers, back to front: track mattes, clip ramps, lane owners and
// the place where the framed video (the camera overlay) is drawn.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "qm/engine/scene/frame_scene.hpp"
#include "scene/light_shadows.hpp"
#include "scene/zoom_at.hpp"

namespace qm_engine::scene {

struct LayerLoopInput {
  const FrameProject& project;
  Time time;
  const FrameConstants& k;
  std::span<const qm_core::model::clip::Clip* const> layers;  // in draw order
  std::function<std::size_t(const qm_core::model::clip::Clip&)> lane_pos;  // SIZE_MAX: missing
  std::optional<std::size_t> base;  // the framed video's lane position; none: below everything
  std::optional<LaneKey> framed_lane;
  bool lit = false;  // the frame has lights: the light pass goes in again at the boundary
  std::span<const ShadowCaster> casters;    // these clips also receive shadows
  std::span<const ShadowLight> shadow_lights;
  int* shadow_budget = nullptr;             // shared by every shadow of the frame
  // The recording the zoom blocks follow instead of the framed video, and its pointer.
  std::optional<ClipId> pointer_zoom_clip;
  std::array<float, 2> pointer{};
  // A framed picture (drawn in its own place, not as the framed video) and its zoom window.
  std::optional<ClipId> picture_zoom_clip;
  ZoomRect picture_zoom{0, 0, 1, 1};
  // The framed video's blur ramp or focus blur, put round it where it is drawn.
  std::optional<draw_list::Ramp> framed_ramp;
  // The framed recording's pointer, clicks and keys: drawn before the first focus layer over
  // the framed video (so the focus blurs them too), else by the caller over everything.
  std::function<void()> input_overlay;
  bool* input_overlay_drawn = nullptr;
};

// Draws the layers back to front with what each needs round it. A video layer of a screen
// recording with an input log draws its own pointer and clicks right after its picture; lit
// videos are shaded after their steps, except a device mockup turned away from the viewer.
void run_layer_loop(const LayerLoopInput& in, FrameScene& out);

}  // namespace qm_engine::scene
