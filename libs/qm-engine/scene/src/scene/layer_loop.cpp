#include "scene/layer_loop.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/world_placement.hpp"
#include "qm/core/model/project/world_transform.hpp"
#include "qm/core/time/saturating.hpp"
#include "qm/engine/layers/frame_cursor.hpp"
#include "qm/engine/mask_raster/mask_raster.hpp"
#include "scene/adjustment_layers.hpp"
#include "scene/clip_effects.hpp"
#include "scene/drawn_layer.hpp"
#include "scene/framed_video.hpp"
#include "scene/input_overlay.hpp"
#include "scene/layer_motion.hpp"
#include "scene/lights.hpp"
#include "scene/mask_product.hpp"
#include "scene/mirror_video.hpp"
#include "scene/video_layer.hpp"

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;
namespace world = qm_core::model::project;
using draw_list::Ramp;
using draw_list::Scene;
using draw_list::SceneKind;
using draw_list::SceneMark;

namespace {

constexpr std::size_t kMissing = std::numeric_limits<std::size_t>::max();
constexpr float kRad = 0.017453292f;

struct Entry {
  const clip::Clip* clip;
  bool matte_source;
};

// Clips that another clip uses as its track matte draw only as that matte, right before it.
std::vector<Entry> pair_mattes(const FrameProject& p, std::span<const clip::Clip* const> layers) {
  auto is_matte_of_some_clip = [&](const clip::Clip& c) {
    return std::ranges::any_of(
        p.clips, [&](const clip::Clip* o) { return o->matte && o->matte->source == c.id; });
  };
  std::vector<Entry> entries;
  for (const clip::Clip* c : layers) {
    if (is_matte_of_some_clip(*c)) continue;
    if (c->matte) {
      const auto src = std::ranges::find_if(
          layers, [&](const clip::Clip* o) { return o->id == c->matte->source; });
      if (src != layers.end()) entries.push_back({*src, true});
    }
    entries.push_back({c, false});
  }
  return entries;
}

// The rectangle or ellipse window of the clip's group, when its group has one; a window that
// follows the group moves, turns and scales with the group's own motion at `time`.
std::optional<clip::GroupMask> group_mask_of(const clip::Clip& c, Time time) {
  if (!c.group) return std::nullopt;
  for (const auto& m : c.group_masks) {
    if (m.group != c.group->id) continue;
    clip::GroupMask w = m;
    const auto* world = dynamic_cast<const world::WorldTransforms*>(clip::world_placement());
    if (!m.follow || !world) return w;
    const float a = world->aspect();
    const auto moved = world::group_motion_map(world->table(), m.group, time, a);
    const auto centre =
        moved.apply({(double(m.x) + double(m.width) / 2) * a, double(m.y) + double(m.height) / 2});
    const float scale = float(std::sqrt(std::fabs(moved.det())));
    w.width = m.width * scale;
    w.height = m.height * scale;
    w.x = float(centre[0] / a) - w.width / 2;
    w.y = float(centre[1]) - w.height / 2;
    w.rotation = m.rotation + float(moved.turn);
    w.radius = m.radius * scale;
    return w;
  }
  return std::nullopt;
}

// The drawn masks of the clip's group over the whole frame, at the group's own time (from the
// earliest start among its clips); none when the group has none or they draw nothing.
std::optional<draw_list::RampMask> group_drawn_mask_of(const FrameProject& p, const clip::Clip& c,
                                                       Time time, const FrameConstants& k) {
  if (!c.group) return std::nullopt;
  const auto it =
      std::ranges::find(c.group_drawn_masks, c.group->id, &clip::GroupDrawnMasks::group);
  if (it == c.group_drawn_masks.end() || it->masks.empty()) return std::nullopt;
  std::int64_t start = c.start.us;
  for (const clip::Clip* o : p.clips)
    if (o->group && o->group->id == c.group->id) start = std::min(start, o->start.us);
  const float aspect = float(std::max(k.width, 1u)) / float(std::max(k.height, 1u));
  const auto raster =
      mask_raster::rasterize(it->masks, qm_core::time::saturating_sub(time.us, start), aspect);
  if (!raster) return std::nullopt;
  return draw_list::RampMask{raster->coverage, raster->key, raster->width, raster->height};
}

// Colour layers, focus layers and film looks act on what lies below them.
bool adjustment_content(const clip::Clip& c) {
  if (!c.content) return false;
  if (const auto* lab = std::get_if<clip::LabEffectContent>(&*c.content))
    return lab->target.is_below();
  return std::holds_alternative<clip::ColorLayerContent>(*c.content) ||
         std::holds_alternative<clip::FocusLayerContent>(*c.content) ||
         std::holds_alternative<clip::FilmContent>(*c.content);
}

// A drawn clip's own masks over its placed box at its local time, with the box and its turn.
// Videos are masked in their own picture, adjustment layers in their pass, and camera clips
// not at all.
struct ClipMask {
  draw_list::RampMask mask;
  draw_list::Vec4 box;
  float turn = 0;
};
std::optional<ClipMask> clip_mask_of(const FrameProject& p, const clip::Clip& c, Time time,
                                     const FrameConstants& k) {
  if (c.masks.empty() || c.track == clip::TrackKind::Camera) return std::nullopt;
  if (adjustment_content(c)) return std::nullopt;
  if (const auto* m = p.media_of(c); m && m->kind == qm_core::model::media::MediaKind::video)
    return std::nullopt;
  const auto seen = camera_project(k.camera, clip::transform_at(c, time), k.aspect);
  if (!seen) return std::nullopt;
  const float W = float(k.width), H = float(k.height);
  const float w = seen->width * seen->scale * W, h = seen->height * seen->scale * H;
  if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
  const auto raster =
      mask_raster::rasterize(c.masks, qm_core::time::saturating_sub(time.us, c.start.us), w / h);
  if (!raster) return std::nullopt;
  return ClipMask{{raster->coverage, raster->key, raster->width, raster->height},
                  {(seen->x + seen->width / 2) * W, (seen->y + seen->height / 2) * H, w / 2, h / 2},
                  seen->rotation * kRad};
}

// A drawn mask picture spans the frame, unturned.
void set_mask_picture(Ramp& r, const FrameConstants& k) {
  const float W = float(k.width), H = float(k.height);
  r.mask_box = {W / 2, H / 2, W / 2, H / 2};
  r.mask.x = 0;
  r.mask.y = 1;
}

void set_window(Ramp& r, const clip::GroupMask& m, const FrameConstants& k) {
  const float W = float(k.width), H = float(k.height);
  r.win_box = {(m.x + m.width / 2) * W, (m.y + m.height / 2) * H, m.width * W / 2,
               m.height * H / 2};
  r.win = {m.rotation * kRad, m.radius * k.frame_unit, m.feather * k.frame_unit,
           (m.shape == clip::GroupMaskShape::ellipse ? 2.0f : 1.0f) + (m.invert ? 16.0f : 0.0f)};
  r.mask.x = m.rotation * kRad;
}

// The clip's own ramp: bloom, and the track matte mode when it is matted; a clip that has one
// carries its group's window in it too.
std::optional<Ramp> own_ramp(const clip::Clip& c, bool matted, Time time, const FrameConstants& k) {
  Ramp r;
  bool any = false;
  // A blur ramp or focus blur over the layer's own box; adjustment layers make theirs over the
  // frame.
  const bool adjustment =
      c.content && (std::holds_alternative<clip::FocusLayerContent>(*c.content) ||
                    std::holds_alternative<clip::ColorLayerContent>(*c.content));
  if ((c.focus || c.blur_ramp) && !adjustment)
    if (const auto seen = camera_project(k.camera, clip::transform_at(c, time), k.aspect))
      if (auto fr = layer_ramp(c, quad_of(*seen), time, k)) {
        r = *fr;
        any = true;
      }
  if (c.bloom && std::isfinite(c.bloom->intensity) && c.bloom->intensity > 0) {
    r.bloom = {
        std::clamp(std::isfinite(c.bloom->threshold) ? c.bloom->threshold : 0.0f, 0.0f, 1.0f),
        c.bloom->intensity,
        (std::isfinite(c.bloom->radius) ? c.bloom->radius : 0.0f) * k.frame_unit, 0};
    any = true;
  }
  if (matted && c.matte) {
    r.mask.z = float(static_cast<std::uint8_t>(c.matte->mode) + 1);
    any = true;
  }
  if (!any) return std::nullopt;
  if (const auto m = group_mask_of(c, time)) set_window(r, *m, k);
  if (r.shape.y == 0) r.focus = {0.5f, 0.5f, 0, 0};
  return r;
}

struct HeldRamp {
  SceneMark mark;
  Ramp ramp;
  std::optional<draw_list::RampMask> mask;
};

void close_ramp(Scene& s, const HeldRamp& h) {
  if (h.mask) {
    draw_list::scene_close_ramp_masked(s, h.mark, h.ramp, *h.mask);
  } else {
    draw_list::scene_close_ramp(s, h.mark, h.ramp);
  }
}

// Lit pictures and videos get a multiply quad that shades them by their distance to the lights.
std::optional<draw_list::Shape> light_shading(const FrameProject& p, const clip::Clip& c, Time time,
                                              const FrameConstants& k) {
  const auto* media = p.media_of(c);
  const bool video = media && media->kind == qm_core::model::media::MediaKind::video;
  if (!(c.track == clip::TrackKind::Camera || video)) return std::nullopt;
  if (c.material && c.material->emissive) return std::nullopt;
  auto pose = clip::transform_at(c, time);
  if (c.track == clip::TrackKind::Camera) {
    camera_bubble(c, pose, k);
    pose.scale = 1;
  }
  const auto seen = camera_project(k.camera, pose, k.aspect);
  if (!seen) return std::nullopt;
  // A device mockup turned away from the viewer shows its back, which the lights leave alone.
  if (video)
    if (const auto frame = clip::frame_style_at(c, Time{time.us - c.start.us});
        frame && frame->device)
      if (!(std::cos(seen->rotate_x * kRad) * std::cos(seen->rotate_y * kRad) >= 0))
        return std::nullopt;
  const auto& cam = k.camera;
  const float d = plane_depth(k, *seen);
  if (!(d >= 0.05f)) return std::nullopt;
  const float W = float(k.width), H = float(k.height);
  const float w = seen->width * seen->scale * W, h = seen->height * seen->scale * H;
  const float cx = (seen->x + seen->width / 2) * W, cy = (seen->y + seen->height / 2) * H;
  draw_list::Shape q;
  q.rect = {cx - w / 2, cy - h / 2, w, h};
  q.fill = {d, d / (cam.distance * cam.scale * std::max(H, 1.0f)), material_value(c), 1};
  q.shape = {0, 0, 0, seen->rotation * kRad};
  q.extra = {4, 0.5f, 1, 1};
  q.fx = {float(static_cast<std::uint8_t>(draw_list::Paint::LightPass)), 0, seen->rotate_x * kRad,
          seen->rotate_y * kRad};
  return q;
}

// Shadows that the other casters throw onto a caster that faces the viewer squarely.
std::vector<draw_list::Shape> shadows_on(const LayerLoopInput& in, const clip::Clip& c) {
  if (in.shadow_lights.empty() || !in.shadow_budget || *in.shadow_budget <= 0) return {};
  const auto self = std::ranges::find(in.casters, c.id, &ShadowCaster::clip);
  if (self == in.casters.end()) return {};
  auto pose = clip::transform_at(c, in.time);
  if (c.track == clip::TrackKind::Camera) {
    camera_bubble(c, pose, in.k);
    pose.scale = 1;
  }
  const auto seen = camera_project(in.k.camera, pose, in.k.aspect);
  if (!seen) return {};
  for (float turn : {seen->rotation, seen->rotate_x, seen->rotate_y})
    if (!(std::fabs(turn) < 0.01f)) return {};
  const float W = float(in.k.width), H = float(in.k.height);
  const ReceiverWindow window{(seen->x + seen->width / 2) * W, (seen->y + seen->height / 2) * H,
                              seen->width * seen->scale * W / 2,
                              seen->height * seen->scale * H / 2};
  return light_shadow_quads(in.k.camera, in.k.aspect, in.k.width, in.k.height, c.id, in.casters,
                            in.shadow_lights, self->depth, window, *in.shadow_budget);
}

// A screen recording's own pointer and clicks over it, sized with the picture: as large as the
// recording's whole width shows on the frame, and never below a twentieth.
// The recording's pointer, clicks and keys over it; gives where its pointer is drawn.
std::optional<std::array<float, 2>> push_recording_cursor(Scene& s, const FrameProject& p,
                                                          const clip::Clip& c, const VideoLayer& v,
                                                          const FrameConstants& k) {
  const auto* media = p.media_of(c);
  if (!media || !media->input) return std::nullopt;
  const auto log = p.facts.input_log(*media->input);
  if (!log) return std::nullopt;
  const auto& cam = v.camera;
  const float shown = cam.frame.z / std::max(cam.view.z, 1e-6f);
  const OverlayFrame frame{float(k.width), float(k.height), k.frame_unit,
                           s.focal > 0 ? s.focal : 1.8f, s.scene_camera > 0.5f};
  const auto glide =
      cursor_loop_glide(p.project, c.start.us + v.request.local_time.us, *media->input);
  const auto placement = placement_of(cam, c.transform.flip_h, c.transform.flip_v);
  draw_cursor(s, *log, *media->input, v.request.source_time.us, placement,
              std::isfinite(shown) ? std::max(shown, 0.05f) : 1.0f, frame,
              p.project.presentation.cursor, {}, glide);
  return drawn_pointer(*log, v.request.source_time.us, placement, frame,
                       p.project.presentation.cursor);
}

// A spotlight frame dims everything drawn before the clip.
void push_spotlight_dim(Scene& s, const clip::Clip& c, Time time, const FrameConstants& k) {
  const auto frame = clip::frame_style_at(c, Time{time.us - c.start.us});
  if (!frame || !std::isfinite(frame->dim) || !(frame->dim > 0)) return;
  draw_list::Shape q;
  q.rect = {0, 0, float(k.width), float(k.height)};
  q.fill = {0, 0, 0, std::min(frame->dim, 1.0f)};
  q.extra = {4, 0.5f, 1, 1};
  draw_list::scene_push_quad(s, q, 0);
}

// One frame's walk over its layers: the places still to close (the clip's ramp, its group's
// ramp, a matte), what the last clip leaves to push after its steps, and where the framed
// video's boundary is.
class LayerLoop {
 public:
  LayerLoop(const LayerLoopInput& in, FrameScene& out)
      : in(in), out(out), s(out.scene), owners(out.lane_owners) {}

  void start();
  void layer(const Entry& e);
  void finish();

 private:
  struct GroupRamp {
    qm_core::GroupId group;
    std::optional<clip::GroupMask> window;
    std::uint64_t drawn = 0;  // the drawn mask's key, 0 without one
    HeldRamp held;
  };
  // The ramp a clip gets of its own, and the mask it carries.
  struct OwnRamp {
    std::optional<Ramp> ramp;
    std::optional<draw_list::RampMask> mask;
  };

  bool below_base(const clip::Clip& c) const {
    if (!in.base) return true;
    const auto pos = in.lane_pos(c);
    return pos != kMissing && pos < *in.base;
  }
  void push_framed() {
    const auto mark = draw_list::scene_mark(s);
    s.order.push_back(std::uint8_t(SceneKind::CameraOverlay));
    if (in.framed_ramp) draw_list::scene_close_ramp(s, mark, *in.framed_ramp);
  }
  void fill_owners(std::optional<LaneKey> key) {
    if (owners.size() < s.order.size()) owners.resize(s.order.size(), key);
  }
  void boundary() {
    fill_owners(previous);
    push_framed();
    if (in.lit) push_light_pass(in.k, s);
    fill_owners(in.framed_lane);
    boundary_done = true;
  }
  void push_privacy() {
    for (const auto& shape : privacy) draw_list::scene_push_privacy(s, shape);
    privacy.clear();
  }
  void push_shading() {
    for (const auto& q : side_quads) draw_list::scene_push_quad(s, q, 0);
    side_quads.clear();
    if (shading) draw_list::scene_push_quad(s, *shading, 3);
    shading.reset();
  }
  void close_clip_ramp() {
    if (clip_ramp) close_ramp(s, *clip_ramp);
    clip_ramp.reset();
  }
  void close_group_ramp() {
    if (group_ramp) close_ramp(s, group_ramp->held);
    group_ramp.reset();
  }

  bool matte_steps(const Entry& e);
  OwnRamp own_and_group_ramps(const Entry& e, bool matted);
  void draw(const Entry& e);
  void draw_video(const Entry& e, VideoLayer& v);

  const LayerLoopInput& in;
  FrameScene& out;
  Scene& s;
  std::vector<std::optional<LaneKey>>& owners;
  bool boundary_done = false;
  std::optional<LaneKey> previous;
  std::vector<draw_list::PrivacyShape> privacy;  // the last clip's, pushed after its steps
  std::optional<draw_list::Shape> shading;  // the last clip's, drawn right after it
  std::vector<draw_list::Shape> side_quads;  // shadows on the last clip, drawn before its shading
  std::optional<HeldRamp> clip_ramp;
  bool matte_open = false;
  std::optional<GroupRamp> group_ramp;
};

void LayerLoop::start() {
  const bool due =
      std::ranges::any_of(in.layers, [&](const clip::Clip* c) { return below_base(*c); });
  boundary_done = !due;
  // A framed video blurred by its ramp needs its own place even when nothing lies below it.
  if (!due && in.framed_ramp) {
    push_framed();
    fill_owners(in.framed_lane);
  }
}

// The matte steps before a clip: the end of the matte open, an empty matte for a source that
// does not show, or the beginning of its own. Gives whether the clip is matted.
bool LayerLoop::matte_steps(const Entry& e) {
  if (matte_open) {
    s.order.push_back(std::uint8_t(SceneKind::MatteEnd));
    if (!e.matte_source) matte_open = false;
  } else if (!e.matte_source && e.clip->matte) {
    // The matte's source does not show: an empty track matte.
    s.order.push_back(std::uint8_t(SceneKind::MatteBegin));
    s.order.push_back(std::uint8_t(SceneKind::MatteEnd));
  }
  if (e.matte_source) {
    close_group_ramp();
    push_privacy();
    fill_owners(previous);
    s.order.push_back(std::uint8_t(SceneKind::MatteBegin));
    matte_open = true;
    return false;
  }
  return e.clip->matte.has_value();
}

// The clip's own ramp (its blur, its masks), and its group's: clips of one group under one
// mask share a ramp, which opens here or carries on.
LayerLoop::OwnRamp LayerLoop::own_and_group_ramps(const Entry& e, bool matted) {
  OwnRamp out_ramp;
  std::optional<Ramp>& own = out_ramp.ramp;
  std::optional<draw_list::RampMask>& own_mask = out_ramp.mask;
  std::optional<draw_list::RampMask> drawn;
  own = own_ramp(*e.clip, matted, in.time, in.k);
  drawn = group_drawn_mask_of(in.project, *e.clip, in.time, in.k);
  if (auto cm = clip_mask_of(in.project, *e.clip, in.time, in.k)) {
    // The clip's own masks need a ramp of their own.
    if (!own) {
      own = Ramp{};
      own->focus = {0.5f, 0.5f, 0, 0};
      if (const auto m = group_mask_of(*e.clip, in.time)) set_window(*own, *m, in.k);
    }
    own->mask_box = cm->box;
    own->mask.x = cm->turn;
    own->mask.y = 1;
    // In a group with drawn masks it shows only where both let it.
    own_mask = drawn ? multiply_masks(cm->mask, cm->box, cm->turn, *drawn, in.k.width, in.k.height)
                     : std::move(cm->mask);
  } else if (own && drawn) {
    set_mask_picture(*own, in.k);
    own_mask = drawn;
  }
  // Clips of one group under one mask share a ramp; another group or mask closes it.
  const std::optional<clip::GroupMask> window = group_mask_of(*e.clip, in.time);
  const clip::GroupMask* m = window ? &*window : nullptr;
  const std::uint64_t drawn_key = drawn ? drawn->id : 0;
  const bool masked = m || drawn;
  // A clip with a ramp of its own carries its group's masks in it: a ramp cannot sit inside
  // another, so it closes the group's ramp instead of joining it.
  const bool joins = group_ramp && masked && !own && e.clip->group->id == group_ramp->group &&
                     window == group_ramp->window && drawn_key == group_ramp->drawn;
  if (!joins) {
    close_group_ramp();
    if (masked && !own) {
      Ramp r;
      if (m) set_window(r, *m, in.k);
      if (drawn) set_mask_picture(r, in.k);
      r.focus = {0.5f, 0.5f, 0, 0};
      group_ramp = GroupRamp{e.clip->group->id, window, drawn_key,
                             HeldRamp{draw_list::scene_mark(s), r, drawn}};
    }
  }
  return out_ramp;
}

// A video layer: its device shell, motion blur, picture and the recording's own pointer.
void LayerLoop::draw_video(const Entry& e, VideoLayer& video) {
  VideoLayer* v = &video;
  if (in.pointer_zoom_clip && *in.pointer_zoom_clip == e.clip->id)
    apply_pointer_zoom(in.project, in.time, in.pointer, *v);
  // A device mockup round the video: its shell behind the picture, its front over it.
  const auto mark = draw_list::scene_mark(s);
  const auto device = apply_device_frame(*e.clip, in.time, in.k, s.focal, *v);
  if (device)
    for (const auto& q : device->back) draw_list::scene_push_quad(s, q, 0);
  auto pose = clip::transform_at(*e.clip, in.time);
  camera_bubble(*e.clip, pose, in.k);
  std::optional<LayerMotion> motion;
  if (const auto seen = camera_project(in.k.camera, pose, in.k.aspect))
    motion = layer_motion_blur(in.project, *e.clip, in.time, *seen, in.k);
  if (motion) {
    const auto& f = v->camera.frame;
    v->camera.motion = motion_of_point(*motion, (f.x + 1) * 0.5f * float(in.k.width),
                                       (1 - f.y) * 0.5f * float(in.k.height));
  }
  out.clip_boxes.push_back(v->box);
  draw_list::scene_push_video(s, mirrored_camera(v->camera, *e.clip));
  out.media_requests.push_back(std::move(v->request));
  if (device)
    for (const auto& q : device->front) draw_list::scene_push_quad(s, q, 0);
  if (device && motion) spread_motion_blur(*motion, s, mark.quads, mark.sprites);
  // Layers over this recording that follow the pointer follow its pointer.
  if (const auto at = push_recording_cursor(s, in.project, *e.clip, *v, in.k))
    layers::place_frame_cursor(at);
}

// The clip itself: a spotlight's dim, then an adjustment or effect over the frame, a video, or
// a drawn layer.
void LayerLoop::draw(const Entry& e) {
  if (!adjustment_content(*e.clip)) push_spotlight_dim(s, *e.clip, in.time, in.k);
  if (push_adjustment_layer(s, in.project, out.clip_boxes, *e.clip, in.time, in.k) ||
      push_effect_over_frame(in.project, *e.clip, in.time, out)) {
    // drawn over what lies below; nothing of its own
  } else if (auto v = make_video_layer(in.project, *e.clip, in.time, in.k)) {
    draw_video(e, *v);
  } else {
    const bool zoomed = in.picture_zoom_clip && *in.picture_zoom_clip == e.clip->id;
    push_drawn_layer(s, privacy, in.project, *e.clip, in.time, in.k, in.lit,
                     zoomed ? &in.picture_zoom : nullptr);
  }
}

void LayerLoop::layer(const Entry& e) {
  push_shading();
  close_clip_ramp();
  const bool matted = matte_steps(e);
  OwnRamp own;
  if (!e.matte_source) own = own_and_group_ramps(e, matted);
  push_privacy();
  fill_owners(previous);
  previous = LaneKey{e.clip->track, e.clip->lane_index};

  if (!boundary_done && !e.matte_source) {
    const auto pos = in.lane_pos(*e.clip);
    if (pos == kMissing || (in.base && pos > *in.base)) {
      boundary();
    }
  }

  // A focus layer over the framed video blurs the recording's pointer with it: the pointer
  // goes in first, once a frame, outside any ramp or matte.
  const bool focus_layer =
      e.clip->content && std::holds_alternative<clip::FocusLayerContent>(*e.clip->content);
  if (focus_layer && boundary_done && in.input_overlay && in.input_overlay_drawn &&
      !*in.input_overlay_drawn && !e.matte_source && !matte_open && !group_ramp) {
    in.input_overlay();
    *in.input_overlay_drawn = true;
    fill_owners(in.framed_lane);
  }

  if (in.lit) shading = light_shading(in.project, *e.clip, in.time, in.k);
  if (!e.matte_source) side_quads = shadows_on(in, *e.clip);
  if (own.ramp) clip_ramp = HeldRamp{draw_list::scene_mark(s), *own.ramp, std::move(own.mask)};
  draw(e);
}

void LayerLoop::finish() {
  push_shading();
  close_clip_ramp();
  if (matte_open) s.order.push_back(std::uint8_t(SceneKind::MatteEnd));
  close_group_ramp();
  push_privacy();
  fill_owners(previous);
  if (!boundary_done) boundary();
}

}  // namespace

void run_layer_loop(const LayerLoopInput& in, FrameScene& out) {
  const auto entries = pair_mattes(in.project, in.layers);
  LayerLoop loop(in, out);
  loop.start();
  for (const Entry& e : entries) loop.layer(e);
  loop.finish();
}

}  // namespace qm_engine::scene
