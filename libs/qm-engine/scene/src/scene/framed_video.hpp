#pragma once

// What the frame style draws round the framed video: the spotlight dim, its shadow and its
// fill plate, drawn with the framed video (just before its picture) wherever that goes.

#include <optional>
#include <vector>

#include "looks/device_frame.hpp"

#include "scene/frame_clips.hpp"
#include "scene/video_layer.hpp"

namespace qm_engine::scene {

// Appends the decoration to the scene's overlay quads; their range in that list. A device
// mockup's back quads take the place of the frame's shadow and fill plate.
std::array<std::uint64_t, 2> push_framed_decoration(
    draw_list::Scene& scene, const VideoLayer& framed, const FrameConstants& k,
    const looks::DeviceFrameQuads* device = nullptr);

// A framed video shown in a device mockup: the device is fitted into the clip's box, turning
// and tilting with it, and the picture moves into its screen (covering it or fitted inside, as
// the device asks) with the screen's corners. The device's quads; none without a device.
// `focal` is the scene's perspective distance in canvas heights (0 or less: the default).
std::optional<looks::DeviceFrameQuads> apply_device_frame(const qm_core::model::clip::Clip& clip,
                                                          Time time, const FrameConstants& k,
                                                          float focal, VideoLayer& framed);

// The shutter of the framed video in µs: the clip's or the project's motion blur, else a zoom
// block running at the time that blurs; none when nothing blurs.
std::optional<std::int64_t> framed_shutter(const FrameProject& project,
                                           const qm_core::model::clip::Clip& clip, Time time);

// The framed video's move across the shutter, from its record half a shutter before and after
// the time, each zoomed as the frame is: `motion` (move in output px, y down; turn; growth) and
// `view_motion` (the change of the view window). Both zero without a shutter or in a device.
void apply_framed_motion(const FrameProject& project, const qm_core::model::clip::Clip& clip,
                         const FrameClips& clips, Time time, const FrameConstants& k,
                         VideoLayer& framed);

// The recording's own pointer at its source time as a share of the visible view; none without
// an input log or a pointer sample yet.
std::optional<std::array<float, 2>> framed_cursor(const FrameProject& project,
                                                  const qm_core::model::clip::Clip& clip,
                                                  const VideoLayer& framed);

// The timeline's zoom blocks applied to the framed video: its view becomes the zoom window
// inside it, or, when the clip zooms its whole frame, the frame grows so the window fills it. Left
// whole when another recording's pointer is on screen and this one's is not; the answer is then
// that recording, which the zoom follows instead.
std::optional<ClipId> apply_framed_zoom(const FrameProject& project,
                                        const qm_core::model::clip::Clip& clip,
                                        const FrameClips& clips, Time time, VideoLayer& framed);

// A transition at one of a clip's edges: the cut's time, its length and how the framed video
// shows it (0 nothing of its own, 2 a horizontal smear: whip pan, 3 faded blacks: the dips).
struct EdgeTransition {
  Time edge{};
  Time duration{};
  std::uint8_t style = 0;
  bool operator==(const EdgeTransition&) const = default;
};
// The clip's incoming transition and the outgoing one (the next clip on its lane that starts
// where it ends and comes in with a transition).
std::vector<EdgeTransition> clip_edge_transitions(const FrameProject& project,
                                                  const qm_core::model::clip::Clip& clip);
// Within a transition's length of its edge, the smear and the faded blacks of its style.
void apply_edge_transitions(const FrameProject& project, const qm_core::model::clip::Clip& clip,
                            Time time, const FrameConstants& k, VideoLayer& framed);

// The framed video's blurs: `framed` goes round the video where it is drawn, `overlay` round
// its pointer and clicks. A blur ramp serves both. Without one, the video keeps its own focus
// blur and the pointer gets the focus region as a band over the framed placement (linear, as
// strong as the region), when that blurs by at least half a pixel.
struct FramedRamps {
  std::optional<draw_list::Ramp> framed, overlay;
};
FramedRamps framed_ramps(const qm_core::model::clip::Clip& clip, const VideoLayer& framed,
                         Time time, const FrameConstants& k);

// The lens focus of the framed video's own depth of field: its focus point, its blur in output
// pixels, the depth that stays sharp and the bokeh look; `focal` is the scene camera's. None
// inside a device mockup, whose lens is a band of its focus blur.
void apply_lens_focus(const qm_core::model::clip::Clip& clip, Time time, const FrameConstants& k,
                      float focal, VideoLayer& framed);

// The zoom blocks applied to the recording whose pointer is on screen, following that pointer
// (a share of its picture).
void apply_pointer_zoom(const FrameProject& project, Time time, std::array<float, 2> pointer,
                        VideoLayer& layer);

}  // namespace qm_engine::scene
