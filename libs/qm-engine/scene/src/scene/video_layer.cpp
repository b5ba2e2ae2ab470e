#include "scene/video_layer.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/engine/layers/colors.hpp"
#include "qm/core/model/clip/crop_pairs.hpp"
#include "qm/core/model/clip/timing.hpp"
#include "qm/engine/scene/clip_matte.hpp"
#include "qm/engine/flow/plan.hpp"
#include "qm/engine/scene/frame_span.hpp"
#include "qm/engine/stabilize/registry.hpp"
#include "grade/grade_uniforms.hpp"
#include "scene/zoom_at.hpp"

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;
namespace project = qm_core::model::project;
using draw_list::Camera;

namespace {

constexpr float kDegrees = 0.017453292f;

// The stabilised framing and the turn that steadies the picture, once the clip's path exists.
void stabilized_request(MediaFrameRequest& r, const clip::Clip& c,
                        const qm_core::model::media::MediaRef& media, Time time) {
  const auto t = stabilize::transform_at(c, media, time);
  if (!t) return;
  const auto kept = r.crop ? r.crop->kept_rect() : std::array<float, 4>{0, 0, 1, 1};
  r.stabilized_rect = kept;
  r.stabilize_amount = std::isfinite((*t)[2]) ? (*t)[2] : 0.0f;
}

}  // namespace

bool finite_pose(const clip::AnimatedTransform& p) {
  for (float v :
       {p.x, p.y, p.width, p.height, p.rotation, p.opacity, p.scale, p.rotate_x, p.rotate_y, p.z})
    if (!std::isfinite(v)) return false;
  return true;
}

void camera_bubble(const clip::Clip& c, clip::AnimatedTransform& pose, const FrameConstants& k) {
  if (c.track != clip::TrackKind::Camera || c.placed) return;
  if (!(c.transform.width >= 0.999f && c.transform.height >= 0.999f)) return;
  for (const auto& key : c.keyframes)
    if (static_cast<std::uint8_t>(key.property) < 4) return;
  const float m = float(std::max(std::min(k.width, k.height), 1u));
  const float W = float(std::max(k.width, 1u)), H = float(std::max(k.height, 1u));
  pose.width = 0.28f * m / W;
  pose.height = 0.28f * m / H;
  pose.x = 1 - 0.0533f * m / W - pose.width;
  pose.y = 1 - 0.05f * m / H - pose.height;
}

namespace {

// A picture shown as an app icon: its corners rounded by 22.37% of its shorter side, the
// rounding of an icon's tile.
void app_icon_look(Camera& cam, const clip::Clip& c, const FrameConstants& k) {
  const auto* image = c.content ? std::get_if<clip::ImageContent>(&*c.content) : nullptr;
  if (!image || !image->app_icon) return;
  cam.out.z = 0.2237f * std::min(cam.frame.z * float(k.width), cam.frame.w * float(k.height));
}

// Corners and outline of a framed picture.
void frame_look(Camera& cam, const clip::FrameStyle& f, const FrameConstants& k) {
  const float W = float(k.width), H = float(k.height);
  switch (f.mask) {
    case clip::FrameMask::rectangle:
      break;
    case clip::FrameMask::rounded:
      cam.out.z =
          k.frame_unit * std::max(std::isfinite(f.corner_radius) ? f.corner_radius : 0, 0.0f);
      if (f.corners)
        cam.corners = {k.frame_unit * std::max((*f.corners)[0], 0.0f),
                       k.frame_unit * std::max((*f.corners)[1], 0.0f),
                       k.frame_unit * std::max((*f.corners)[2], 0.0f),
                       k.frame_unit * std::max((*f.corners)[3], 0.0f)};
      break;
    case clip::FrameMask::circle:
      cam.out.z = std::min(cam.frame.z * W, cam.frame.w * H) / 2;
      break;
    case clip::FrameMask::cutout_top:
      cam.matte_top.x = 0.5f;
      break;
  }
  cam.cut.y = k.frame_unit * std::max(std::isfinite(f.feather) ? f.feather : 0, 0.0f);
  if (f.outline)
    if (const auto c = layers::parse_hex_rgba(f.outline->color)) {
      cam.cut_line = {(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
      cam.cut.z = k.frame_unit * std::max(f.outline->width, 0.0f);
    }
}

// A webcam that follows the zoom: while a zoom block is in, its box (x, y, width, height as
// shares of the frame, drawn at `scale` about its middle) takes the zoom-sync size at the
// zoom's progress, keeping its edge nearest the frame's side.
void zoom_sync_box(std::array<float, 4>& box, const clip::ZoomSync& sync, float scale,
                   std::span<const qm_core::model::zoom::ZoomBlock> zooms, Time time) {
  const auto block = std::ranges::find_if(zooms, [&](const auto& z) {
    return z.range.start.us <= time.us && time.us < z.range.end.us;
  });
  float progress = 0;
  if (block != zooms.end()) {
    const float z = zoom_at(zooms, time, std::nullopt)[2];
    const float a = block->strength;
    if (z < 0.999f && a > 1) progress = std::clamp((1 / z - 1) / (a - 1), 0.0f, 1.0f);
  }
  const float f = sync.scale_at(progress);
  if (!std::isfinite(f) || f == 1 || !std::isfinite(scale)) return;
  const float w = box[2], h = box[3], nw = w * f, nh = h * f;
  const bool right = box[0] + w / 2 > 0.5f, below = box[1] + h / 2 > 0.5f;
  box[0] += (w - nw) * (right ? 1 + scale : 1 - scale) / 2;
  box[1] += (h - nh) * (below ? 1 + scale : 1 - scale) / 2;
  box[2] = nw;
  box[3] = nh;
}

}  // namespace

std::optional<VideoLayer> make_video_layer(const FrameProject& p, const clip::Clip& c, Time time,
                                           const FrameConstants& k) {
  const auto* media = p.media_of(c);
  if (!media || media->kind != qm_core::model::media::MediaKind::video) return std::nullopt;
  if (media->path.empty()) return std::nullopt;
  auto pose = clip::transform_at(c, time);
  if (!finite_pose(pose)) return std::nullopt;
  camera_bubble(c, pose, k);
  if (k.camera.include_video) {
    // Video moves with the camera only when the camera takes it along.
    const auto seen = camera_project(k.camera, pose, k.aspect);
    if (!seen) return std::nullopt;
    pose = *seen;
  }
  const float opacity = clip_opacity_at(c, pose.opacity, time);
  if (!(opacity > 0)) return std::nullopt;

  VideoLayer v;
  auto& r = v.request;
  r.clip = c.id;
  r.kind = c.kind;
  r.lane = {c.track, c.lane_index};
  r.path = media->path;
  r.media_width = media->width.value_or(kDefaultMediaWidth);
  r.media_height = media->height.value_or(kDefaultMediaHeight);
  if (r.media_width == 0 || r.media_height == 0) {
    r.media_width = kDefaultMediaWidth;
    r.media_height = kDefaultMediaHeight;
  }
  r.quarter_turns = std::uint8_t((media->rotation / 90) & 3);
  r.start = c.start;
  r.duration = c.duration;
  r.source_in = c.source_in;
  r.speed = c.speed;
  r.looped = c.looped;
  const Time local{time.us - c.start.us};
  // A stabilised clip shows its crop zoomed in and moved against the camera's shake.
  r.crop = c.stabilize ? stabilize::correction_at(c, *media, time) : clip::crop_at(c, local);
  if (c.stabilize) stabilized_request(r, c, *media, time);
  if (auto g = clip::grade_at(c, local)) r.grade = *g;
  r.masks = c.masks;
  r.local_time = local;
  r.source_time = clip_source_time(c, time, media->duration);
  // Not in "frames" mode, nor where the source time wraps or holds.
  if (c.slow_motion != clip::SlowMotion::Frames && std::isfinite(c.speed) && c.speed > 0 &&
      c.speed != 1.0f) {
    const double exact = double(c.source_in.us) + double(time.us - c.start.us) * double(c.speed);
    if (std::abs(exact - double(r.source_time.us)) <= 1.0) r.exact_source_us = exact;
  }
  if (r.exact_source_us && flow::takes_flow(p.project, c)) r.flow_media = media->id;
  // Frames averaged across the output frame's stretch; a project that switched frame blending
  // off keeps it for transition windows only.
  if (auto span = source_frame_span(p, c, time)) {
    const auto& whole = p.project.presentation.motion_blur;
    const bool blending_off = whole && !whole->frame_blend;
    if (!blending_off || !qm_core::model::timing::motion_blur_exposure(p.project, c))
      r.frame_span = *span;
  }
  // The source span one output frame covers (frame blending reads it).
  const std::int64_t frame_us =
      1000000 / std::int64_t(std::max<std::uint32_t>(p.project.frame_rate, 1));
  r.source_start = r.source_time;
  r.source_end =
      std::max(r.source_time, clip_source_time(c, Time{time.us + frame_us}, media->duration));

  // Source rect: the crop, then cover fit takes the share that fills the box.
  std::array<float, 4> src{0, 0, 1, 1};
  if (r.crop) src = clip::clamp_crop_pairs(*r.crop);
  float media_aspect =
      float(r.media_width) * src[2] / (float(std::max(r.media_height, 1u)) * src[3]);
  // A frame style puts the picture inside its padding.
  std::array<float, 4> box{pose.x, pose.y, pose.width, pose.height};
  if (c.zoom_sync) zoom_sync_box(box, *c.zoom_sync, pose.scale, p.project.timeline.zooms, time);
  float size = 1;
  if (auto frame = clip::frame_style_at(c, local)) {
    v.frame = *frame;
    const auto vb = clip::video_box(*frame, box);
    box = vb.box;
    size = std::isfinite(vb.scale) ? vb.scale : 1.0f;
  }
  const float target = k.aspect * pose.scale * box[2] / std::max(pose.scale * box[3], 0.000001f);
  if (c.fit && std::isfinite(target) && target > 0) {
    if (c.fit->mode == clip::ImageFit::cover) {
      std::array<float, 2> share{1, 1};
      if (media_aspect > target)
        share[0] = target / media_aspect;
      else
        share[1] = media_aspect / target;
      // Keyed pans (a crop that follows its subject) stand in for the fit's own point.
      const float px = pose.pan_x.value_or(c.fit->x), py = pose.pan_y.value_or(c.fit->y);
      const float ax = std::isfinite(px) ? std::clamp(px, -1.0f, 1.0f) : 0.0f;
      const float ay = std::isfinite(py) ? std::clamp(py, -1.0f, 1.0f) : 0.0f;
      src = {src[0] + (1 - share[0]) * 0.5f * (ax + 1) * src[2],
             src[1] + (1 - share[1]) * 0.5f * (ay + 1) * src[3], share[0] * src[2],
             share[1] * src[3]};
      media_aspect = target;
    } else if (c.fit->mode == clip::ImageFit::fill) {
      media_aspect = target;
    }
  }
  const auto geo = video_geometry(box, pose.scale * size, k.aspect, media_aspect, src);
  Camera& cam = v.camera;
  cam.frame = geo.frame;
  cam.view = geo.view;
  cam.look = {pose.rotation * kDegrees, std::clamp(opacity, 0.0f, 1.0f), pose.rotate_x * kDegrees,
              pose.rotate_y * kDegrees};
  cam.out = {float(k.width), float(k.height), 0, float(r.quarter_turns)};
  // A recorded window's rounded corners are filled from the picture just inside them.
  if (media->window_corner && std::isfinite(*media->window_corner))
    cam.key_amt.w = std::clamp(*media->window_corner, 0.0f, 0.25f);
  // Lens correction bends the source radially about its middle (k < 0 straightens a barrel);
  // a bend outwards is zoomed back by 1 / (1 + k) so the corners stay filled.
  if (c.lens_correction && std::isfinite(*c.lens_correction))
    if (const auto lens = clip::lens_distortion(*c.lens_correction); lens.coefficient != 0) {
      const float bend = lens.coefficient;
      cam.stab = {0, float(r.media_width) / float(r.media_height), bend,
                  bend > 0 ? 1 / (1 + bend) : 1.0f};
    }
  // The stabiliser's turn: the shown window turns about its centre (the crop keeps its corners
  // inside the picture), measured in the source's own proportions.
  if (r.stabilize_amount != 0) {
    cam.stab.x = r.stabilize_amount;
    cam.stab.y = float(r.media_width) / float(r.media_height);
  }
  if (v.frame) frame_look(cam, *v.frame, k);
  app_icon_look(cam, c, k);
  if (const auto reveal = clip::reveal_or_anim(c)) {
    // The reveal mask over the layer's box, in output pixels.
    const float W = float(k.width), H = float(k.height);
    cam.mask_box = {(cam.frame.x + 1) * 0.5f * W, (1 - cam.frame.y) * 0.5f * H, cam.frame.z * W / 2,
                    cam.frame.w * H / 2};
    cam.mask = {
        float(static_cast<std::uint8_t>(reveal->kind) + 1) + (reveal->invert ? 16.0f : 0.0f),
        std::isfinite(pose.reveal) ? pose.reveal : 1.0f, reveal->angle * kDegrees,
        std::max(reveal->feather * k.frame_unit, 0.5f)};
  }
  cam.grain.z = k.layer_clock;
  if (r.grade) grade::camera_grade_uniforms(cam, *r.grade, k.frame_unit);
  cam.cut_offset.z = float(static_cast<std::uint8_t>(c.blend));
  if (c.enhance && std::isfinite(*c.enhance)) cam.enhance.x = *c.enhance;

  const float w = cam.frame.z, h = cam.frame.w;
  const float cx = (cam.frame.x + 1) * 0.5f, cy = (1 - cam.frame.y) * 0.5f;
  v.box = {c.id,
           {src[0], src[1], src[2], src[3]},
           {cx - w / 2, cy - h / 2, w, h},
           r.source_time,
           r.quarter_turns,
           pose.rotation};
  // Without its matte frame the clip still shows, whole.
  r.matte_path = clip_matte_path(c, v.frame, *media);
  r.hide_without_matte = false;
  return v;
}

}  // namespace qm_engine::scene
