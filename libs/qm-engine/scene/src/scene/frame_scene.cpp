#include "qm/engine/scene/frame_scene.hpp"

#include <algorithm>
#include <compare>
#include <cmath>
#include <limits>
#include <numeric>

#include "qm/core/logic/frame_backgrounds.hpp"
#include "qm/core/model/project/canvas_alpha.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/engine/layers/colors.hpp"
#include "qm/engine/layers/frame_cursor.hpp"
#include "qm/engine/scene/focus_follow.hpp"
#include "looks/watermark.hpp"
#include "scene/adjustment_layers.hpp"
#include "scene/backdrop_paint.hpp"
#include "scene/backdrop_sprite.hpp"
#include "scene/backdrop_video.hpp"
#include "scene/frame_clips.hpp"
#include "scene/input_overlay.hpp"
#include "scene/framed_video.hpp"
#include "scene/zoom_at.hpp"
#include "scene/frame_world.hpp"
#include "scene/light_shadows.hpp"
#include "scene/layer_loop.hpp"
#include "scene/lights.hpp"
#include "scene/mirror_video.hpp"
#include "scene/render_override.hpp"
#include "scene/video_layer.hpp"

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;
namespace project = qm_core::model::project;
using draw_list::Camera;
using draw_list::Scene;
using draw_list::SceneKind;
using draw_list::Vec4;

FrameConstants frame_constants(Time time, std::uint32_t width, std::uint32_t height) {
  FrameConstants k;
  k.width = width;
  k.height = height;
  k.aspect = float(width) / float(std::max<std::uint32_t>(height, 1));
  k.frame_unit = float(std::max(std::min(width, height), 1u)) / 1080.0f;
  const std::int64_t ms = time.us >= 0 ? time.us / 1000 : -((-time.us + 999) / 1000);
  k.layer_clock = float(ms & ((std::int64_t{1} << 20) - 1));
  return k;
}

float clip_opacity_at(const clip::Clip& c, float transform_opacity, Time time) {
  return clip::visible_opacity(c, transform_opacity, time);
}

bool clip_visible_at(const clip::Clip& c, Time time) {
  return time >= c.start && time.us < qm_core::model::timeline::clip_end(c).us;
}

VideoGeometry video_geometry(std::array<float, 4> box, float scale, float aspect,
                             float media_aspect, std::array<float, 4> source) {
  const float sw = scale * box[2], sh = scale * box[3];
  const float b = aspect * sw / std::max(sh, 1.1920929e-7f);
  float fw = sw, fh = sh;
  if (b <= media_aspect)
    fh = sh * b / media_aspect;
  else
    fw = sw * media_aspect / b;
  const float cx = box[0] + box[2] / 2, cy = box[1] + box[3] / 2;
  VideoGeometry g;
  g.frame = {2 * cx - 1, 1 - 2 * cy, fw, fh};
  g.view = {source[0], source[1], source[2], source[3]};
  return g;
}

Time clip_source_time(const clip::Clip& c, Time t, std::optional<Time> media_length) {
  const double into = double(t.us - c.start.us) * double(std::isfinite(c.speed) ? c.speed : 1.0f);
  const Time m{c.source_in.us + std::int64_t(std::llround(into))};
  const bool has_length = media_length && media_length->us > 0;
  const Time length = has_length ? *media_length : Time{};
  Time shown = clip::source_time_wrapped(c, m, has_length, length, Time{33333});
  // Past the end of its media a clip that does not loop holds the last frame.
  if (has_length && !c.looped && shown.us >= length.us)
    shown = Time{std::max<std::int64_t>(length.us - 1, 0)};
  return shown;
}

namespace {

// Under an active camera: farther layers first when the camera sorts by depth, else only the
// layers with group motions re-sorted among the places they hold.
void sort_by_camera(std::vector<const clip::Clip*>& layers, const FrameConstants& k, Time time) {
  auto farther_first = [](const DepthKeys::value_type& a, const DepthKeys::value_type& b) {
    return std::strong_order(a.second, b.second) == std::strong_ordering::greater;
  };
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (k.camera.sort_by_depth || !layers[i]->group_motions.empty()) places.push_back(i);
  auto keyed = camera_depths_at(places, layers, time, k.camera, k.aspect);
  std::stable_sort(keyed.begin(), keyed.end(), farther_first);
  for (std::size_t j = 0; j < places.size(); ++j) layers[places[j]] = keyed[j].first;
}

// Quads drawn straight over the framed video's picture, wherever it sits in the stack (before
// every step when the scene names no place for it).
void insert_over_framed(Scene& s, std::vector<std::optional<LaneKey>>& owners,
                        const std::vector<draw_list::Shape>& quads, LaneKey lane) {
  if (quads.empty()) return;
  const auto overlay = std::ranges::find(s.order, std::uint8_t(SceneKind::CameraOverlay));
  const std::size_t at = overlay == s.order.end() ? 0 : std::size_t(overlay - s.order.begin()) + 1;
  const auto first = std::size_t(std::count(s.order.begin(), s.order.begin() + std::ptrdiff_t(at),
                                            std::uint8_t(SceneKind::Quad)));
  s.quads.insert(s.quads.begin() + std::ptrdiff_t(first), quads.begin(), quads.end());
  if (s.quad_blend.size() > first)
    s.quad_blend.insert(s.quad_blend.begin() + std::ptrdiff_t(first), quads.size(), 0.0f);
  s.order.insert(s.order.begin() + std::ptrdiff_t(at), quads.size(), std::uint8_t(SceneKind::Quad));
  if (owners.size() >= at)
    owners.insert(owners.begin() + std::ptrdiff_t(at), quads.size(), std::optional<LaneKey>(lane));
}

}  // namespace

FrameFacts frame_facts(const project::Project& project) {
  FrameFacts facts;
  facts.watermark_picture = looks::watermark_picture(project);
  for (const auto& m : project.media)
    if (m.input && !facts.input_logs.contains(*m.input))
      if (auto log = input_log::input_log_cached(*m.input))
        facts.input_logs.emplace(*m.input, std::move(log));
  return facts;
}

FrameScene build_frame_scene(const project::Project& project, Time time, std::uint32_t width,
                             std::uint32_t height) {
  const FrameFacts facts = frame_facts(project);
  return build_frame_scene(FrameProject(project, facts), time, width, height);
}

namespace {

// Whether the clips are the project's own list, in its order, with at most clips of no group
// after it: the painted frames can be worked out from the project's list itself.
bool own_clips_first(const FrameProject& f) {
  const auto& own = f.project.timeline.clips;
  if (f.clips.size() < own.size()) return false;
  for (std::size_t i = 0; i < own.size(); ++i)
    if (f.clips[i] != &own[i]) return false;
  for (std::size_t i = own.size(); i < f.clips.size(); ++i)
    if (f.clips[i]->group) return false;
  return true;
}

}  // namespace

namespace {

// Background and canvas opacity, and the painted backdrop when no chosen colour overrides it.
void paint_background(const project::Project& settings, Time time, std::uint32_t width,
                      std::uint32_t height,
                      const std::optional<std::array<float, 3>>& override_colour, Scene& s) {
  std::array<float, 4> background{0, 0, 0, 1};
  bool has_background = false;
  if (settings.background)
    if (const auto c = layers::parse_hex_rgba(*settings.background)) {
      background = *c;
      has_background = true;
    }
  const auto& backdrop = settings.backdrop;
  const bool transparent_backdrop =
      backdrop && std::holds_alternative<project::Backdrop::Transparent>(*backdrop);
  const float opacity = project::background_alpha(settings);
  s.opacity = opacity;
  s.opacity_set = opacity < 1;
  if (has_background) {
    s.background_set = 1;
    s.background = {background[0], background[1], background[2]};
  } else if (override_colour) {
    s.background_set = 1;
    s.background = *override_colour;
  }
  if (backdrop && !override_colour &&
      !std::holds_alternative<project::Backdrop::Video>(*backdrop) && !transparent_backdrop)
    if (auto paint = backdrop_paint(*backdrop, time, width, height))
      s.backdrop = draw_list::Backdrop{std::move(*paint)};
}

// The framed video: its clip, its layer with the device frame, zoom, motion, edges, ramps and
// lens focus applied, and what else the frame reads from it.
struct Framed {
  const clip::Clip* clip = nullptr;
  std::optional<VideoLayer> layer;
  std::optional<ClipId> pointer_zoom;
  std::optional<ZoomRect> picture_zoom;  // a framed picture's zoom window
  std::optional<looks::DeviceFrameQuads> device;
  std::optional<draw_list::Ramp> framed_ramp, overlay_ramp;
};

Framed framed_video(const FrameProject& p, const FrameClips& clips, Time time,
                    const FrameConstants& k, FrameScene& out) {
  Scene& s = out.scene;
  Framed f;
  for (const clip::Clip* c : clips.clips)
    if (clips.framed && c->id == *clips.framed) f.clip = c;
  if (f.clip) f.layer = make_video_layer(p, *f.clip, time, k);
  if (!f.layer) {
    // A framed picture has no video view to zoom into: the zoom blocks scale the picture
    // itself, unless a recording's pointer on screen leads them to that recording.
    if (f.clip && !p.project.timeline.zooms.empty()) {
      if (clips.pointer_found == 1)
        f.pointer_zoom = clips.pointer_clip;
      else
        f.picture_zoom = zoom_at(p.project.timeline.zooms, time, std::nullopt);
    }
    return f;
  }
  const clip::Clip& framed = *f.clip;
  VideoLayer& layer = *f.layer;
  f.device = apply_device_frame(framed, time, k, s.focal, layer);
  f.pointer_zoom = apply_framed_zoom(p, framed, clips, time, layer);
  apply_framed_motion(p, framed, clips, time, k, layer);
  apply_edge_transitions(p, framed, time, k, layer);
  auto ramps = framed_ramps(framed, layer, time, k);
  f.framed_ramp = ramps.framed;
  f.overlay_ramp = ramps.overlay;
  apply_lens_focus(framed, time, k, s.focal, layer);
  out.focus_request = layer.request;
  out.framed_camera = mirrored_camera(layer.camera, framed);
  out.clip_boxes.push_back(layer.box);
  out.decoration_range = push_framed_decoration(s, layer, k, f.device ? &*f.device : nullptr);
  return f;
}

// The base lane: the framed clip's lane position, or the first screen or b-roll lane.
template <class LanePos>
std::optional<std::size_t> base_lane(const clip::Clip* framed, const std::vector<LaneKey>& stack,
                                     const LanePos& lane_pos) {
  std::optional<std::size_t> base;
  if (framed) {
    const auto pos = lane_pos(*framed);
    if (pos != std::numeric_limits<std::size_t>::max()) base = pos;
  } else {
    base = 0;
    for (std::size_t i = 0; i < stack.size(); ++i)
      if (stack[i].track == clip::TrackKind::Screen || stack[i].track == clip::TrackKind::Broll) {
        base = i;
        break;
      }
  }
  return base;
}

// The light pass, and the shadows the layers cast from the start of the frame.
void push_shadows_under(const FrameProject& p, const std::vector<const clip::Clip*>& layers,
                        Time time, const FrameConstants& k,
                        const std::vector<ShadowLight>& shadow_lights, int& shadow_budget,
                        std::vector<ShadowCaster>& casters, FrameScene& out) {
  Scene& s = out.scene;
  push_light_pass(k, s);
  if (shadow_lights.empty()) return;
  casters = shadow_casters(p, layers, time, k);
  for (const auto& q : light_shadow_quads(k.camera, k.aspect, k.width, k.height, std::nullopt,
                                          casters, shadow_lights, 0, std::nullopt, shadow_budget)) {
    draw_list::scene_push_quad(s, q, 0);
    out.lane_owners.emplace_back();
  }
}

// The framed recording's pointer, clicks and key presses, drawn when called (before the first
// focus layer over it, else over everything), and where the pointer shows in this frame.
std::function<void()> input_overlay_of(const FrameProject& p, const FrameClips& clips,
                                       const Framed& f, const FrameConstants& k, Scene& s,
                                       std::optional<std::array<float, 2>>& cursor) {
  if (!f.layer) return {};
  const clip::Clip* framed = f.clip;
  const auto* media = p.media_of(*framed);
  if (!media || !media->input) return {};
  auto log = p.facts.input_log(*media->input);
  if (!log) return {};
  const project::Project& settings = p.project;
  const OverlayFrame at{float(k.width), float(k.height), k.frame_unit, s.focal > 0 ? s.focal : 1.8f,
                        s.scene_camera > 0.5f};
  cursor = drawn_pointer(
      *log, f.layer->request.source_time.us,
      placement_of(f.layer->camera, framed->transform.flip_h, framed->transform.flip_v), at,
      settings.presentation.cursor);
  return [&p, &clips, &f, &k, &s, framed, media, log = std::move(log)] {
    const project::Project& settings = p.project;
    std::vector<std::shared_ptr<const input_log::InputLog>> held;
    std::vector<const input_log::InputLog*> others;
    for (const clip::Clip* c : clips.clips) {
      if (c == framed || c->track != clip::TrackKind::Screen) continue;
      if (const auto* m = p.media_of(*c); m && m->input)
        if (auto other = p.facts.input_log(*m->input)) {
          others.push_back(other.get());
          held.push_back(std::move(other));
        }
    }
    const OverlayFrame frame{float(k.width), float(k.height), k.frame_unit,
                             s.focal > 0 ? s.focal : 1.8f, s.scene_camera > 0.5f};
    const auto& cam = f.layer->camera;
    const std::int64_t t = f.layer->request.source_time.us;
    // The pointer blurs with the recording it moves over.
    const auto mark = draw_list::scene_mark(s);
    draw_cursor(s, *log, *media->input, t,
                placement_of(cam, framed->transform.flip_h, framed->transform.flip_v),
                std::max(1 / std::max(cam.view.z, 1e-6f), 1.0f), frame,
                settings.presentation.cursor, others);
    if (f.overlay_ramp) draw_list::scene_close_ramp(s, mark, *f.overlay_ramp);
    draw_key_chips(s, *log, t, settings.presentation.keys, frame);
  };
}

// After the layers: the device frame's front over the framed video, the input overlay if no
// layer drew it, the backdrop video, and where the framed video goes.
void finish_scene(const project::Project& settings, Time time, const FrameConstants& k,
                  const Framed& f, const std::function<void()>& input_overlay,
                  bool input_overlay_drawn, bool override_colour, bool with_backdrop_sprite,
                  FrameScene& out) {
  Scene& s = out.scene;
  if (f.device && f.layer)
    insert_over_framed(s, out.lane_owners, f.device->front, f.layer->request.lane);

  if (input_overlay && !input_overlay_drawn) {
    const std::size_t before = s.order.size();
    input_overlay();
    out.lane_owners.resize(before);
    out.lane_owners.resize(s.order.size(), f.layer->request.lane);
  }

  // Without a chosen view, a backdrop video goes behind everything.
  if (!override_colour)
    if (auto b = backdrop_video_layer(settings, time, k)) {
      s.backdrop_video = 1;
      s.backdrop_camera = b->camera;
      out.backdrop_request = std::move(b->request);
    }

  // A frame with a backdrop sprite always names where the framed video goes.
  if (with_backdrop_sprite &&
      std::ranges::find(s.order, std::uint8_t(SceneKind::CameraOverlay)) == s.order.end()) {
    s.order.insert(s.order.begin() + 1, std::uint8_t(SceneKind::CameraOverlay));
    out.lane_owners.insert(out.lane_owners.begin() + 1, std::nullopt);
  }
  out.lane_owners.resize(s.order.size());
}

// The painted frames of auto layout groups for this moment, from the project's own list when
// the clips are it, else from the clips' own list (one side of a transition).
std::optional<qm_core::logic::FrameBackgrounds> painted_frames(const FrameProject& p, Time time) {
  if (own_clips_first(p))
    return qm_core::logic::frame_backgrounds(p.project, p.project.timeline.clips, p.stack, time);
  if (std::ranges::any_of(p.clips, [](const clip::Clip* c) { return c->group.has_value(); })) {
    // Part of the project (one side of a transition): its own list, for the layout to read.
    std::vector<clip::Clip> listed;
    listed.reserve(p.clips.size());
    for (const clip::Clip* c : p.clips) listed.push_back(*c);
    return qm_core::logic::frame_backgrounds(p.project, listed, p.stack, time);
  }
  return std::nullopt;
}

}  // namespace

FrameScene build_frame_scene(const FrameProject& drawn, Time time, std::uint32_t width,
                             std::uint32_t height) {
  const FrameWorld world(drawn.project);
  // The watermark is one more clip on top, placed for this frame's time; the painted frames of
  // auto layout groups are shape clips made for this moment.
  FrameProject p = drawn;
  const std::optional<clip::Clip> mark = looks::watermark_clip(
      p.project, p.facts.watermark_picture ? &*p.facts.watermark_picture : nullptr, p.duration(),
      time, width, height);
  if (mark) {
    p.clips.push_back(&*mark);
    p.stack.push_back(looks::kWatermarkLane);
    if (mark->media_id && !project::find_media(p.project, *mark->media_id))
      p.more_media.push_back(&*p.facts.watermark_picture);
  }
  std::optional<qm_core::logic::FrameBackgrounds> painted = painted_frames(p, time);
  if (painted) {
    for (const clip::Clip& c : painted->clips) p.clips.push_back(&c);
    p.stack = std::move(painted->stack);
  }
  // A focus that follows a recording's pointer reads its path from this thread's tracks while
  // this frame is built.
  const FollowTracksInPlace follow_tracks(p.project, p.clips);
  FrameScene out;
  Scene& s = out.scene;
  FrameConstants k = frame_constants(time, width, height);
  k.camera = camera_at(p, time, k.aspect);
  const auto override_colour = render_override();
  const project::Project& settings = p.project;
  paint_background(settings, time, width, height, override_colour, s);

  // The backdrop sprite takes the first place before any layer is pushed, so every blur ramp
  // closed later counts it among the sprites before its own.
  const auto& backdrop = settings.backdrop;
  const bool transparent_backdrop =
      backdrop && std::holds_alternative<project::Backdrop::Transparent>(*backdrop);
  const bool with_backdrop_sprite = override_colour && backdrop && !transparent_backdrop;
  if (with_backdrop_sprite) {
    const auto sprite = backdrop_sprite(settings, k, s.background);
    draw_list::scene_push_sprite(s, sprite.value_or(draw_list::Sprite{}));
    out.lane_owners.emplace_back();
  }

  // The clips that can show, in stacking order.
  const auto& stack = p.stack;
  auto lane_pos = [&](const clip::Clip& c) -> std::size_t {
    const LaneKey key{c.track, c.lane_index};
    const auto it = std::find(stack.begin(), stack.end(), key);
    return it == stack.end() ? std::numeric_limits<std::size_t>::max()
                             : std::size_t(it - stack.begin());
  };
  const auto multicam_starts = project_multicam_starts(p);
  const FrameClips clips = frame_clips(p, time, multicam_starts, lane_pos);

  const Framed f = framed_video(p, clips, time, k, out);
  std::vector<ShadowLight> shadow_lights;
  const bool lit = collect_lights(p, time, k, s, shadow_lights);
  const std::optional<std::size_t> base = base_lane(f.clip, stack, lane_pos);

  // A framed picture is drawn by the layer drawer in its own place; a framed video goes where
  // the camera overlay is.
  std::vector<const clip::Clip*> layers;
  for (const clip::Clip* c : clips.clips)
    if (c != f.clip || !f.layer) layers.push_back(c);
  if (k.camera.active) sort_by_camera(layers, k, time);

  int shadow_budget = kShadowBudget;
  std::vector<ShadowCaster> casters;
  if (lit) push_shadows_under(p, layers, time, k, shadow_lights, shadow_budget, casters, out);
  std::optional<std::array<float, 2>> cursor;
  const std::function<void()> input_overlay = input_overlay_of(p, clips, f, k, s, cursor);
  // Layers that follow the pointer find it where the recording shows it.
  const layers::FrameCursorScope cursor_in_place(cursor);
  bool input_overlay_drawn = false;
  run_layer_loop({p, time, k, layers, lane_pos, base,
                  f.layer ? std::optional<LaneKey>(f.layer->request.lane) : std::nullopt, lit,
                  casters, shadow_lights, &shadow_budget, f.pointer_zoom, clips.pointer,
                  f.picture_zoom ? std::optional<ClipId>(f.clip->id) : std::nullopt,
                  f.picture_zoom.value_or(ZoomRect{0, 0, 1, 1}), f.framed_ramp, input_overlay,
                  &input_overlay_drawn},
                 out);
  finish_scene(settings, time, k, f, input_overlay, input_overlay_drawn,
               override_colour.has_value(), with_backdrop_sprite, out);
  return out;
}

std::optional<ClipBox> clip_box_at(const project::Project& p, const ClipId& id, Time time,
                                   std::uint32_t width, std::uint32_t height) {
  const auto f = build_frame_scene(p, time, width, height);
  for (const ClipBox& b : f.clip_boxes)
    if (b.clip == id) return b;
  return std::nullopt;
}

}  // namespace qm_engine::scene
