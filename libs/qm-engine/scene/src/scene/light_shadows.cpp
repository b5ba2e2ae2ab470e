/*
 * Throws each caster's box away from each light onto the receiver's plane and emits it as a soft
 * black quad. shadow_casters first reduces clips to boxes in canvas heights; light_shadow_quads
 * then tests every caster against the lights, sends the enlarged box through the camera and drops
 * what misses the window. The budget is counted down across calls, so receivers handled earlier,
 * and casters earlier in the list, are served first.
 */
#include "scene/light_shadows.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/clip_eval.hpp"
#include "scene/video_layer.hpp"

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;
using draw_list::Shape;

namespace {

constexpr float kRad = 0.017453292f;

}  // namespace

std::vector<Shape> light_shadow_quads(const SceneCamera& camera, float aspect, std::uint32_t width,
                                      std::uint32_t height, std::optional<ClipId> skipped,
                                      std::span<const ShadowCaster> casters,
                                      std::span<const ShadowLight> lights, float receiver_depth,
                                      std::optional<ReceiverWindow> window, int& budget) {
  std::vector<Shape> out;
  const float W = float(width), H = float(height);
  const ReceiverWindow win = window.value_or(ReceiverWindow{W / 2, H / 2, W / 2, H / 2});
  const float dr = receiver_depth;
  const float a = aspect > 0 && std::isfinite(aspect) ? aspect : 1.0f;
  for (const ShadowCaster& c : casters) {
    if (skipped && c.clip == *skipped) continue;
    // Only a caster standing more than 0.01 in front of the receiver throws a shadow.
    if (!(dr - c.depth > 0.01f)) continue;
    const float softness = (dr - c.depth) * 0.06f;
    for (const ShadowLight& l : lights) {
      if (budget <= 0) return out;
      const float dz = c.depth - l.depth;
      // The light must stand in front of the caster, where depth is smaller. The margin also
      // bounds the divisions by dz below.
      if (!(dz >= 0.02f)) continue;
      const float dx = c.x - l.x, dy = c.y - l.y;
      const float d = std::sqrt(dz * dz + dx * dx + dy * dy) / l.reach;
      // The falloff is smooth and ends at the reach: at half the reach d is 0.5, near is 0.75 and
      // 0.5625 of the strength is left.
      const float near = std::clamp(1 - d * d, 0.0f, 1.0f);
      float s = near * near * l.strength;
      if (!(s >= 0.08f)) continue;
      // Similar triangles: a light at -1, a caster at -0.5 and a receiver at 0 give 1 / 0.5 = 2, a
      // shadow twice the caster's size. From 2 to 4 the strength fades out, so a growth of 3
      // halves it and nothing pops at the limit.
      const float grow = (dr - l.depth) / dz;
      if (!(grow <= 4)) continue;
      s *= 1 - std::clamp((grow - 2) / 2, 0.0f, 1.0f);
      if (!(s >= 0.08f)) continue;
      const float sx = l.x + grow * dx, sy = l.y + grow * dy;
      const float sw = c.width * grow, sh = c.height * grow;
      if (!(sw <= 6)) continue;

      // Back to canvas fractions for the camera.
      Pose pose;
      pose.width = sw / a;
      pose.height = sh;
      pose.x = sx / a + 0.5f - pose.width / 2;
      pose.y = sy + 0.5f - pose.height / 2;
      pose.z = dr * 1080;
      pose.rotation = c.turn;
      const auto seen = camera_project(camera, pose, a);
      if (!seen) continue;
      const float scale = seen->scale;
      const float lo = 1, hi = std::max(0.2f * H, lo);
      const float blur = std::clamp(softness / dz * H * scale, lo, hi);
      const float w = seen->width * scale * W, h = seen->height * scale * H;
      const float cx = (seen->x + seen->width / 2) * W, cy = (seen->y + seen->height / 2) * H;
      const float half_diagonal = std::sqrt(w * w + h * h) / 2;
      // The half diagonal covers the box at any turn in the plane, and two blur widths leave room
      // for the soft edge.
      if (std::fabs(cx - win.x) > win.half_width + half_diagonal + 2 * blur ||
          std::fabs(cy - win.y) > win.half_height + half_diagonal + 2 * blur)
        continue;
      Shape q;
      q.rect = {cx - w / 2, cy - h / 2, w, h};
      q.fill = {0, 0, 0, s};
      q.shape = {0, 0, 0, seen->rotation * kRad};
      q.extra = {4, 0.5f, 1, 1};
      q.fx = {float(std::uint8_t(draw_list::Paint::Soft)), blur, seen->rotate_x * kRad,
              seen->rotate_y * kRad};
      if (window) {
        q.mask_box = {win.x, win.y, win.half_width, win.half_height};
        q.mask = {6, 1, 0, 0.5f};
      }
      out.push_back(q);
      // Only an emitted quad costs budget; rejected pairs are free.
      --budget;
    }
  }
  return out;
}

std::vector<ShadowCaster> shadow_casters(const FrameProject& p,
                                         std::span<const clip::Clip* const> layers, Time time,
                                         const FrameConstants& k) {
  std::vector<ShadowCaster> out;
  for (const clip::Clip* c : layers) {
    const auto* media = p.media_of(*c);
    const bool video = media && media->kind == qm_core::model::media::MediaKind::video;
    const bool picture = p.shows_picture(*c);
    if (!(c->track == clip::TrackKind::Camera || video || picture)) continue;
    if (c->blend != clip::BlendMode::Normal || c->mask) continue;
    auto pose = clip::transform_at(*c, time);
    if (c->track == clip::TrackKind::Camera) {
      camera_bubble(*c, pose, k);
      // A camera clip's box is measured at scale 1, whatever scale its transform had.
      pose.scale = 1;
    }
    if (!finite_pose(pose)) continue;
    ShadowCaster s;
    s.clip = c->id;
    s.width = pose.width * pose.scale * k.aspect;
    s.height = pose.height * pose.scale;
    // On a 16:9 canvas a box with x 0.5 and width 0.5 has its centre at 0.75, which becomes 0.25 *
    // 1.778 = 0.444 canvas heights right of the middle.
    s.x = (pose.x + pose.width / 2 - 0.5f) * k.aspect;
    s.y = pose.y + pose.height / 2 - 0.5f;
    s.depth = pose.z / 1080;
    s.turn = pose.rotation;
    out.push_back(s);
  }
  return out;
}

}  // namespace qm_engine::scene
