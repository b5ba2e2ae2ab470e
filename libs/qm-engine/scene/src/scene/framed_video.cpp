/*
 * Shapes the framed video's layer after it is made: device mockup, zoom, motion blur, edge
 * transitions, blur ramps, lens focus and the quads behind the picture. The steps share one
 * VideoLayer and edit its camera in place, so their order matters. The device screen replaces the
 * frame before the zoom enlarges it, motion is reset before edge transitions add to it, and the
 * ramps read the view as zoomed. The layer's box is rewritten whenever the frame or view changes,
 * so that it keeps describing what is shown.
 */
#include "scene/framed_video.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/timing.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/engine/layers/colors.hpp"
#include "looks/focus_pass.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "scene/adjustment_layers.hpp"
#include "input_log/input_log.hpp"
#include "scene/zoom_at.hpp"

namespace qm_engine::scene {

using draw_list::Shape;

// Appends to the overlay quads and returns the half-open index range it added, which is empty for
// a layer without a frame. Quads go in from back to front: dimming, then either the device's back
// or the shadow and fill.
std::array<std::uint64_t, 2> push_framed_decoration(draw_list::Scene& s, const VideoLayer& v,
                                                    const FrameConstants& k,
                                                    const looks::DeviceFrameQuads* device) {
  const std::uint64_t first = s.overlay_quads.size();
  if (!v.frame) return {first, first};
  const auto& f = *v.frame;
  const auto& cam = v.camera;
  const float W = float(k.width), H = float(k.height);
  // The camera's frame holds its centre in -1 to 1 with y up and its size as shares of the canvas,
  // while quads want pixels from the top left. On a 1920 wide canvas, a centre x of 0.5 lands at
  // pixel 1440.
  const float w = cam.frame.z * W, h = cam.frame.w * H;
  const float cx = (cam.frame.x + 1) * 0.5f * W, cy = (1 - cam.frame.y) * 0.5f * H;
  auto framed_quad = [&](float dx, float dy) {
    Shape q;
    q.rect = {cx - w / 2 + dx, cy - h / 2 + dy, w, h};
    q.shape = {0, cam.out.z, 0, cam.look.x};
    q.extra = {4, 0.5f, 1, 1};
    q.fx.z = cam.look.z;
    q.fx.w = cam.look.w;
    q.corners = cam.corners;
    return q;
  };
  if (std::isfinite(f.dim) && f.dim > 0) {
    Shape q;
    q.rect = {0, 0, W, H};
    q.fill = {0, 0, 0, std::min(f.dim, 1.0f)};
    q.extra = {4, 0.5f, 1, 1};
    s.overlay_quads.push_back(q);
  }
  // A device brings its own body and shadow, so the frame's plain shadow and fill are left out;
  // the dimming above still applies.
  if (device) {
    s.overlay_quads.insert(s.overlay_quads.end(), device->back.begin(), device->back.end());
    return {first, s.overlay_quads.size()};
  }
  if (f.shadow)
    if (const auto c = layers::parse_hex_rgba(f.shadow->color)) {
      Shape q = framed_quad(f.shadow->x * k.frame_unit, f.shadow->y * k.frame_unit);
      q.fill = {(*c)[0], (*c)[1], (*c)[2],
                std::isfinite(f.shadow->opacity) ? std::clamp(f.shadow->opacity, 0.0f, 1.0f) : 0};
      q.fx.x = float(static_cast<std::uint8_t>(draw_list::Paint::Soft));
      q.fx.y = std::max(f.shadow->blur, 0.0f) * k.frame_unit;
      // The shadow fades with the layer, whose opacity is kept in look.y.
      q.extra.w = cam.look.y;
      s.overlay_quads.push_back(q);
    }
  if (f.fill)
    if (const auto c = layers::parse_hex_rgba(*f.fill)) {
      Shape q = framed_quad(0, 0);
      q.fill = {(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
      s.overlay_quads.push_back(q);
    }
  return {first, s.overlay_quads.size()};
}

// Builds the mockup around the clip's pose, then moves the camera's frame onto the device's
// screen. The front quads are left to the caller, since they have to be drawn over the picture.
std::optional<looks::DeviceFrameQuads> apply_device_frame(const qm_core::model::clip::Clip& clip,
                                                          Time time, const FrameConstants& k,
                                                          float focal, VideoLayer& framed) {
  namespace clip_model = qm_core::model::clip;
  if (!framed.frame || !framed.frame->device) return std::nullopt;
  const clip_model::DeviceFrame& device = *framed.frame->device;
  const auto pose = clip_model::transform_at(clip, time);
  const float W = float(k.width), H = float(k.height);
  auto& cam = framed.camera;

  looks::DeviceStyle style;
  style.kind = device.kind;
  style.finish = device.finish;
  style.open = device.open;
  style.landscape = pose.width * W / std::max(pose.height * H, 1e-6f);
  style.floor_shadow = device.shadow;
  looks::DevicePlacement at;
  at.box = {pose.x, pose.y, pose.width, pose.height};
  at.width = W;
  at.height = H;
  at.scale = pose.scale;
  at.rotation = cam.look.x;
  at.tilt_x = cam.look.z;
  at.tilt_y = cam.look.w;
  at.opacity = cam.look.y;
  at.distance = focal;
  looks::DeviceFrameQuads quads = looks::device_frame_quads(style, at);

  // The picture keeps its own shape: covering the screen crops its view, fitting it leaves
  // the rest of the screen to the device.
  const auto& sc = quads.screen;
  const float screen_aspect = sc[2] * W / std::max(sc[3] * H, 1e-6f);
  // Read from the frame before it is overwritten with the screen below.
  const float picture_aspect = cam.frame.z * W / std::max(cam.frame.w * H, 1e-6f);
  std::array<float, 2> size{sc[2], sc[3]};
  if (std::isfinite(picture_aspect) && picture_aspect > 0 && std::isfinite(screen_aspect) &&
      screen_aspect > 0) {
    auto& v = cam.view;
    // Filling trims the view on the longer axis around its middle. A picture of aspect 2 on a
    // screen of aspect 1 has a share of 0.5, so a whole view becomes x 0.25 and width 0.5. Fitting
    // leaves the view alone and halves the picture's height instead.
    if (device.fit == clip_model::DeviceFit::fill) {
      if (picture_aspect > screen_aspect) {
        const float share = screen_aspect / picture_aspect;
        v.x += v.z * (1 - share) / 2;
        v.z *= share;
      } else {
        const float share = picture_aspect / screen_aspect;
        v.y += v.w * (1 - share) / 2;
        v.w *= share;
      }
    } else if (picture_aspect > screen_aspect) {
      size[1] = sc[3] * screen_aspect / picture_aspect;
    } else {
      size[0] = sc[2] * picture_aspect / screen_aspect;
    }
  }
  const float cx = sc[0] + sc[2] / 2, cy = sc[1] + sc[3] / 2;
  // From a top-left origin with y down to the camera's centred axes with y up: a centre at (0.75,
  // 0.25) becomes (0.5, 0.5).
  cam.frame = {2 * cx - 1, 1 - 2 * cy, size[0], size[1]};
  cam.out.z = quads.screen_radius;
  cam.corners = {};
  framed.box.rect = {cx - size[0] / 2, cy - size[1] / 2, size[0], size[1]};
  framed.box.source = {cam.view.x, cam.view.y, cam.view.z, cam.view.w};
  return quads;
}

// Returns the exposure in microseconds over which motion is measured, or nothing when the frame
// should stay sharp. The clip's or project's motion blur comes first; otherwise a zoom running at
// this time can ask for it.
std::optional<std::int64_t> framed_shutter(const FrameProject& p,
                                           const qm_core::model::clip::Clip& c, Time time) {
  const auto exposure = qm_core::model::timing::motion_blur_exposure(p.project, c);
  if (exposure && exposure->first > 0) return exposure->first;
  using qm_core::model::zoom::ZoomMotion;
  for (const auto& z : p.project.timeline.zooms) {
    if (!(z.range.start <= time && time < z.range.end)) continue;
    // An explicit setting on the zoom decides; without one, just these three motions blur. A zoom
    // that does not blur lets the search go on to the next one.
    const bool blurs = z.blur ? *z.blur
                              : (z.motion == ZoomMotion::cinematic ||
                                 z.motion == ZoomMotion::snap || z.motion == ZoomMotion::whip);
    // A quarter of a frame period: 8333 us at 30 fps.
    if (blurs) return 250000 / std::int64_t(std::max<std::uint32_t>(p.project.frame_rate, 1));
  }
  return std::nullopt;
}

// Must run before the layer is zoomed, because the result is measured against the view as it
// stands. With a view starting at 0.25 and 0.5 wide, a logged x of 0.5 gives 0.5 and a logged x of
// 0 gives -0.5. Values outside 0 to 1 are kept, and tell the caller that the pointer is off the
// visible part.
std::optional<std::array<float, 2>> framed_cursor(const FrameProject& p,
                                                  const qm_core::model::clip::Clip& clip,
                                                  const VideoLayer& framed) {
  const auto* media = p.media_of(clip);
  if (!media || !media->input) return std::nullopt;
  const auto log = p.facts.input_log(*media->input);
  if (!log) return std::nullopt;
  const auto at = input_log::pointer_position_at(log->moves, framed.request.source_time.us);
  if (!at) return std::nullopt;
  // Logged positions are shares of the recording; the zoom reads them as shares of the view.
  const auto& v = framed.camera.view;
  return std::array<float, 2>{(at->x - v.x) / std::max(v.z, 0.000001f),
                              (at->y - v.y) / std::max(v.w, 0.000001f)};
}

namespace {

// The window is a share of the current view, not of the source, so it composes with a crop already
// there: a view at x 0.2, 0.5 wide, with a window at x 0.5, 0.5 wide, ends at x 0.45, 0.25 wide.
void zoom_view(VideoLayer& layer, const ZoomRect& z) {
  auto& v = layer.camera.view;
  v = {v.x + z[0] * v.z, v.y + z[1] * v.w, z[2] * v.z, z[3] * v.w};
  layer.box.source = {v.x, v.y, v.z, v.w};
}

// The zoom enlarges the framed layer itself (its corners, frame and shadow grow with it) so
// that the zoom window fills the framed rectangle; the view stays whole.
void zoom_frame(VideoLayer& layer, const ZoomRect& z) {
  auto& cam = layer.camera;
  // The window's width alone sets the scale for both axes, and the clamp limits the enlargement to
  // 20 times.
  const float k = std::clamp(z[2], 0.05f, 1.0f);
  const float left = cam.frame.x - cam.frame.z, top = cam.frame.y + cam.frame.w;  // y up
  const float hw = cam.frame.z / k, hh = cam.frame.w / k;
  // Keeps the window's top left corner on the old frame's top left corner. A centred half-size
  // frame with a window at 0.25, half as wide and high, grows to the full canvas and stays
  // centred.
  cam.frame = {left - 2 * hw * z[0] + hw, top + 2 * hh * z[1] - hh, hw, hh};
  cam.out.z /= k;
  cam.corners = {cam.corners.x / k, cam.corners.y / k, cam.corners.z / k, cam.corners.w / k};
  layer.box.rect = {(cam.frame.x + 1) / 2 - hw / 2, (1 - cam.frame.y) / 2 - hh / 2, hw, hh};
}

// The zoom window of the framed video at a time; none when another recording's pointer leads.
std::optional<ZoomRect> framed_zoom_window(const FrameProject& p,
                                           const qm_core::model::clip::Clip& clip,
                                           const FrameClips& clips, Time time,
                                           const VideoLayer& framed) {
  const auto cursor = framed_cursor(p, clip, framed);
  const bool on_recording =
      cursor && (*cursor)[0] >= 0 && (*cursor)[0] <= 1 && (*cursor)[1] >= 0 && (*cursor)[1] <= 1;
  // A pointer missing from this recording, or outside its view, gives way to the one found on
  // another clip.
  if (clips.pointer_found == 1 && !on_recording) return std::nullopt;
  return zoom_at(p.project.timeline.zooms, time, cursor);
}

void apply_zoom(const qm_core::model::clip::Clip& clip, const ZoomRect& z, VideoLayer& layer) {
  // A window of practically full width has nothing to enlarge, so it takes the plain view path.
  if (clip.zoom_whole_frame && z[2] < 0.999f) {
    zoom_frame(layer, z);
  } else {
    zoom_view(layer, z);
  }
}

}  // namespace

// Returns the clip whose pointer should lead the zoom when this layer is left unzoomed for it. An
// empty result means that the zoom was applied here or that the project has none.
std::optional<ClipId> apply_framed_zoom(const FrameProject& p,
                                        const qm_core::model::clip::Clip& clip,
                                        const FrameClips& clips, Time time, VideoLayer& framed) {
  if (p.project.timeline.zooms.empty()) return std::nullopt;
  const auto z = framed_zoom_window(p, clip, clips, time, framed);
  if (!z) return clips.pointer_clip;
  apply_zoom(clip, *z, framed);
  return std::nullopt;
}

// Measures movement by building the layer again half a shutter before and half a shutter after
// this time, and taking the difference of the two cameras. Frame movement and view movement are
// stored apart.
void apply_framed_motion(const FrameProject& p, const qm_core::model::clip::Clip& clip,
                         const FrameClips& clips, Time time, const FrameConstants& k,
                         VideoLayer& framed) {
  // Cleared first, so each early return below leaves the layer without motion blur.
  framed.camera.motion = {};
  framed.camera.view_motion = {};
  if (framed.frame && framed.frame->device) return;
  const auto shutter = framed_shutter(p, clip, time);
  if (!shutter) return;
  const Time t0{time.us - *shutter / 2}, t1{time.us + *shutter / 2};
  auto before = make_video_layer(p, clip, t0, k);
  auto after = make_video_layer(p, clip, t1, k);
  if (!before || !after) return;
  // Each sample is zoomed as the frame is; a zoom on the view moves the picture inside the
  // frame, a zoom of the whole frame moves the frame.
  if (!p.project.timeline.zooms.empty()) {
    const auto z0 = framed_zoom_window(p, clip, clips, t0, *before);
    const auto z1 = framed_zoom_window(p, clip, clips, t1, *after);
    // Both samples are zoomed or neither is; zooming just one would make the zoom itself look like
    // movement.
    if (z0 && z1) {
      apply_zoom(clip, *z0, *before);
      apply_zoom(clip, *z1, *after);
    }
  }
  const auto& a = before->camera;
  const auto& b = after->camera;
  const float W = float(k.width), H = float(k.height);
  const float growth = a.frame.z > 0 ? b.frame.z / a.frame.z - 1 : 0.0f;
  // The centre's axes span two units, hence the half: a move of 0.1 in x on a 1920 wide canvas is
  // 96 pixels. The y sign turns because pixels count downwards. The last value is relative growth,
  // so a width going from 0.5 to 0.55 gives 0.1.
  const draw_list::Vec4 m{(b.frame.x - a.frame.x) * W * 0.5f, -(b.frame.y - a.frame.y) * H * 0.5f,
                          b.look.x - a.look.x, growth};
  const draw_list::Vec4 vm{b.view.x - a.view.x, b.view.y - a.view.y, b.view.z - a.view.z,
                           b.view.w - a.view.w};
  // One value that is not finite drops the whole measurement, leaving both motions at zero.
  for (float v : {m.x, m.y, m.z, m.w, vm.x, vm.y, vm.z, vm.w})
    if (!std::isfinite(v)) return;
  framed.camera.motion = m;
  framed.camera.view_motion = vm;
}

namespace {

// Sorts transitions by their effect on the layer at the cut: 2 adds a sideways smear, 3 a fade,
// and 0 is skipped by apply_edge_transitions.
std::uint8_t edge_style(qm_core::model::clip::TransitionKind kind) {
  using qm_core::model::clip::TransitionKind;
  switch (kind) {
    case TransitionKind::whip_pan:
      return 2;
    case TransitionKind::dip_black:
    case TransitionKind::dip_white:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

// Lists the clip's own incoming transition, then that of the first clip on the same lane starting
// exactly at its end. No gap is tolerated here.
std::vector<EdgeTransition> clip_edge_transitions(const FrameProject& p,
                                                  const qm_core::model::clip::Clip& clip) {
  std::vector<EdgeTransition> out;
  if (clip.transition_in)
    out.push_back({clip.start, clip.transition_in->duration, edge_style(clip.transition_in->kind)});
  const Time end = qm_core::model::timeline::clip_end(clip);
  for (const qm_core::model::clip::Clip* next : p.clips)
    if (next != &clip && next->track == clip.track && next->lane_index == clip.lane_index &&
        next->start == end && next->transition_in) {
      out.push_back({end, next->transition_in->duration, edge_style(next->transition_in->kind)});
      break;
    }
  return out;
}

// Has to follow apply_framed_motion, which would otherwise wipe the smear added here.
void apply_edge_transitions(const FrameProject& p, const qm_core::model::clip::Clip& clip,
                            Time time, const FrameConstants& k, VideoLayer& framed) {
  for (const EdgeTransition& t : clip_edge_transitions(p, clip)) {
    if (t.style == 0) continue;
    const double d = double(std::max<std::int64_t>(t.duration.us, 1));
    // Nearness to the cut, 1 at the cut itself and 0 a full duration away on either side; 250000
    // us from the cut of a 500000 us transition gives 0.5.
    const float pr = float(1.0 - std::fabs(double(time.us - t.edge.us)) / d);
    if (!(pr > 0)) continue;
    auto& cam = framed.camera;
    if (t.style == 2) {
      // The cube packs the smear close to the cut: at 1920 wide it is 672 pixels at the cut but 84
      // at half nearness. It points left before the cut and right from the cut on.
      const float move = 0.35f * float(k.width) * pr * pr * pr;
      cam.motion.x += time < t.edge ? -move : move;
    } else {
      // The fade starts once nearness passes 0.6 and eases in by squaring, so 0.8 gives 0.25.
      // Taking the larger value keeps transitions at both ends from adding up.
      const float fade = std::clamp((pr - 0.6f) / 0.4f, 0.0f, 1.0f);
      cam.fx.w = std::max(cam.fx.w, fade * fade);
    }
  }
}

// For a layer led by its own pointer, given as shares of its view. This path always narrows the
// view, even for a clip set to zoom its whole frame.
void apply_pointer_zoom(const FrameProject& p, Time time, std::array<float, 2> pointer,
                        VideoLayer& layer) {
  if (p.project.timeline.zooms.empty()) return;
  zoom_view(layer, zoom_at(p.project.timeline.zooms, time, pointer));
}

FramedRamps framed_ramps(const qm_core::model::clip::Clip& clip, const VideoLayer& framed,
                         Time time, const FrameConstants& k) {
  const auto quad = quad_of(framed.camera);
  FramedRamps out;
  // The clip's blur ramp takes precedence over its focus and covers both the picture and the
  // pointer drawn over it.
  if ((out.framed = blur_ramp(clip, quad, time, k))) {
    out.overlay = out.framed;
    return out;
  }
  out.framed = focus_ramp(clip, quad, time, k, 1);
  const looks::OutputFactors factors{float(k.width), float(k.height), k.frame_unit};
  // The overlay gets a ramp of its own from the focus pass, and only from a strength of 0.5 up;
  // below that the pointer stays without one.
  if (const auto pass = looks::focus_pass_at(clip, quad, time, factors);
      pass && pass->strength >= 0.5f) {
    auto r = looks::focus_ramp_of(*pass, qm_core::model::blur_ramp::BlurRampFalloff::Linear);
    r.dir.y = 2;
    r.dir.z = 0;
    out.overlay = r;
  }
  // A focus following the recorded pointer has its point in the cropped picture; the ramp lies
  // over the part of it shown (after a zoom), turned over with a mirrored clip.
  if (clip.focus && clip.focus->follow != qm_core::model::focus::FocusFollow::Off) {
    ClipBox shown = framed.box;
    // A unit rectangle without rotation makes the mapped point come out as a share of the visible
    // picture rather than a place on the canvas. It is set on a copy, so the layer's own box is
    // untouched.
    shown.rect = {0, 0, 1, 1};
    shown.source = {framed.camera.view.x, framed.camera.view.y, framed.camera.view.z,
                    framed.camera.view.w};
    shown.rotation = 0;
    const auto crop = clip.crop ? clip.crop->kept_rect() : std::array<float, 4>{0, 0, 1, 1};
    for (auto* r : {&out.framed, &out.overlay})
      if (*r) {
        const auto at = point_through_box(shown, {(*r)->focus.x, (*r)->focus.y}, crop, 1,
                                          clip.transform.flip_h, clip.transform.flip_v);
        (*r)->focus.x = at[0];
        (*r)->focus.y = at[1];
      }
  }
  return out;
}

void apply_lens_focus(const qm_core::model::clip::Clip& clip, Time time, const FrameConstants& k,
                      float focal, VideoLayer& framed) {
  // Inside a device mockup the lens becomes a sharp band across the device's tilt instead.
  if (clip.frame && clip.frame->device) return;
  const auto pose = qm_core::model::clip::transform_at(clip, time);
  // The blur is scaled to the output size: a focus of 10 gives 10 pixels when the shorter side is
  // 1080 and 20 when it is 2160.
  const float blur = pose.focus * k.frame_unit;
  if (!(blur > 0) || !std::isfinite(blur)) return;
  auto& cam = framed.camera;
  auto finite = [](float v, float d) { return std::isfinite(v) ? v : d; };
  // A focus point that is not finite falls back to the middle, and others are held inside the
  // picture.
  cam.focus = {std::clamp(finite(pose.focus_x, 0.5f), 0.0f, 1.0f),
               std::clamp(finite(pose.focus_y, 0.5f), 0.0f, 1.0f), blur, std::max(focal, 0.0f)};
  // Sharpness is scaled to a quarter of the canvas height, so 0.4 at 1080 gives 108 pixels.
  cam.enhance.y = std::max(finite(pose.focus_sharp, 0), 0.0f) * 0.25f * float(k.height);
  cam.enhance.z = pose.focus_look == qm_core::model::focus::FocusLook::Bokeh ? 1.0f : 0.0f;
}

}  // namespace qm_engine::scene
