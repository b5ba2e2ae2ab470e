#pragma once

// A project at one timeline time as the draw list of one output frame, plus what the frame
// media loader and the compositor need beside it: the media frames to decode, where each video
// landed and which lane made each draw step. The objects are the draw list's own (`Scene`,
// `Camera`, `Shape`); other parts of the system call the same things the media clip layer,
// the media layer of the chosen clip, the scene entry and the layer restyle.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/time.hpp"
#include "qm/engine/draw_list/scene.hpp"
#include "qm/engine/scene/scene_camera.hpp"

namespace qm_engine::scene {

using qm_core::ClipId;
using qm_core::Time;
using qm_core::model::timeline::LaneKey;

// Media without a known size is taken as this.
inline constexpr std::uint32_t kDefaultMediaWidth = 1920;
inline constexpr std::uint32_t kDefaultMediaHeight = 1080;

// One video frame the output frame needs decoded and uploaded, with the clip settings the
// loader and the video passes read.
struct MediaFrameRequest {
  ClipId clip;
  qm_core::model::clip::ClipKind kind = qm_core::model::clip::ClipKind::ScreenVideo;
  LaneKey lane;
  std::string path;
  Time source_time{};   // the media time to show, wrapped or held as the clip says
  Time source_start{};  // the source range the output frame covers
  Time source_end{};
  std::uint32_t media_width = kDefaultMediaWidth, media_height = kDefaultMediaHeight;
  std::uint8_t quarter_turns = 0;
  Time start{}, duration{}, source_in{};
  float speed = 1;
  bool looped = false;
  std::optional<qm_core::model::clip::Crop> crop;
  std::optional<qm_core::model::clip::ColorGrade> grade;
  std::vector<qm_core::model::mask::LayerMask> masks;  // drawn over the layer's own picture
  Time local_time{};                                   // time into the clip, for the masks
  // The fractional source time (µs) of a clip playing slower or faster than its source: the
  // picture mixes the two frames around it.
  std::optional<double> exact_source_us;
  // The media item of a clip in smooth slow motion: its mixes move along the optical flow.
  std::optional<qm_core::MediaId> flow_media;
  // The source stretch (µs, first ≤ last) whose frames are averaged into the picture: motion
  // blur, or one output frame inside a transition window.
  std::optional<std::pair<double, double>> frame_span;
  // A stabilised clip's framing at this time with the correction folded in (left, top, width,
  // height as shares of the source), and the turn (radians, clockwise) that steadies its
  // picture about the framing's centre; none and 0 until its analysis is stored.
  std::optional<std::array<float, 4>> stabilized_rect;
  float stabilize_amount = 0;
  // A cut-out: the matte file (a video or a picture) whose frame at the source time becomes
  // the picture's alpha, its own alpha when it has one, else its brightness.
  std::optional<std::string> matte_path;
  bool hide_without_matte = true;  // a subject alone, or else the picture whole
  bool operator==(const MediaFrameRequest&) const = default;
};

struct ClipBox {
  ClipId clip;
  std::array<float, 4> source{0, 0, 1, 1};  // shown part of the source, shares
  std::array<float, 4> rect{};              // left, top, width, height in canvas fractions
  Time source_time{};
  std::uint8_t quarter_turns = 0;
  float rotation = 0;  // degrees clockwise about the rect's centre, as drawn (camera roll included)
  bool operator==(const ClipBox&) const = default;
};

// An effect the frame holds but does not draw (its clip is drawn plain), and why.
struct EffectNote {
  ClipId clip;
  qm_core::EffectId effect;
  std::string reason;
  bool operator==(const EffectNote&) const = default;
};

struct FrameScene {
  std::optional<MediaFrameRequest> focus_request;
  std::optional<MediaFrameRequest> second_request;  // filled by the transition renderers
  std::optional<MediaFrameRequest> backdrop_request;  // the backdrop video, drawn blurred behind
  draw_list::Scene scene;
  // One per Video step, in draw order, then those of the effects' layer pictures.
  std::vector<MediaFrameRequest> media_requests;
  std::vector<std::optional<LaneKey>> lane_owners;  // parallel to scene.order
  std::vector<ClipBox> clip_boxes;  // the framed video's first, then one per Video step
  draw_list::Camera framed_camera;
  // The framed video's decoration, [first, end) of the scene's overlay quads: the compositor
  // draws those right before the framed picture, wherever the camera overlay goes.
  std::array<std::uint64_t, 2> decoration_range{};
  std::vector<EffectNote> effects_not_drawn;
  // Effects drawn with some of their layers showing nothing, and why (a shader's build error, a
  // subject without its cut-out).
  std::vector<EffectNote> shader_errors;
  bool operator==(const FrameScene&) const = default;
};

using layers::FrameFacts;
using layers::FrameProject;

// What frames of the project read from files (the watermark's picture), looked up here so
// that building a frame reads none and encodes nothing.
FrameFacts frame_facts(const qm_core::model::project::Project& project);

// Never fails: missing media, bad numbers and unknown lanes leave their layer out. The frame
// adds its own clips (the watermark, painted auto layout frames) to the ones it is given.
FrameScene build_frame_scene(const FrameProject& project, Time time, std::uint32_t width,
                             std::uint32_t height);
// The same for the whole project, its facts looked up first.
FrameScene build_frame_scene(const qm_core::model::project::Project& project, Time time,
                             std::uint32_t width, std::uint32_t height);

// The placed box of the clip in the frame's scene; none when the clip is not drawn.
std::optional<ClipBox> clip_box_at(const qm_core::model::project::Project& project,
                                   const ClipId& clip, Time time, std::uint32_t width,
                                   std::uint32_t height);

// Frame constants shared by every stage.
struct FrameConstants {
  std::uint32_t width = 0, height = 0;
  float aspect = 1;  // width / max(height, 1)
  float frame_unit = 1;  // output size of one design pixel at 1080p
  float layer_clock = 0;  // whole milliseconds, wrapping after 2^20
  SceneCamera camera;  // the scene camera at the frame's time
};
FrameConstants frame_constants(Time time, std::uint32_t width, std::uint32_t height);

// The clip's opacity at the time: its transform's, times the fade-in and fade-out ramps.
float clip_opacity_at(const qm_core::model::clip::Clip& clip, float transform_opacity, Time time);

// Whether the clip shows at the time: [start, start + duration).
bool clip_visible_at(const qm_core::model::clip::Clip& clip, Time time);

// The geometric part of a video layer's record: the picture of `media_aspect` fitted inside
// the pose's box (canvas fractions x, y, width, height, scale), shown through `source`.
struct VideoGeometry {
  draw_list::Vec4 frame;  // clip-space centre and half size
  draw_list::Vec4 view{0, 0, 1, 1};
  bool operator==(const VideoGeometry&) const = default;
};
VideoGeometry video_geometry(std::array<float, 4> box, float scale, float aspect,
                             float media_aspect, std::array<float, 4> source);

// The media time a clip shows at timeline time t: source in-point plus the time into the clip
// at the clip's speed, wrapped when looped, held on the last frame otherwise.
Time clip_source_time(const qm_core::model::clip::Clip& clip, Time t,
                      std::optional<Time> media_length);

}  // namespace qm_engine::scene
