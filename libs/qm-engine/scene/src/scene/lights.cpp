/*
 * Turns the light clips showing at a time into light records, an ambient level and a list of
 * shadow lights, and supplies the canvas quad and the per-layer numbers used for shading. Two
 * spaces are in play: the records stand in the camera's space, while shadow lights stay in canvas
 * space, where the casters are measured. Both count in canvas heights.
 */
#include "scene/lights.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/engine/layers/colors.hpp"

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;
using draw_list::Vec4;

namespace {

constexpr float kRad = 0.017453292f;

// Into the camera's space: yaw, then pitch, then roll, each by the camera's angle negated.
std::array<float, 3> to_camera(const SceneCamera& cam, std::array<float, 3> v) {
  // Only turns the vector and never shifts it, so it serves directions as well as positions; for a
  // position the caller subtracts the camera's place first and adds the distance afterwards.
  const float ry = -cam.rotate_y * kRad, rx = -cam.rotate_x * kRad, rz = -cam.rotation * kRad;
  float x = v[0] * std::cos(ry) - v[2] * std::sin(ry);
  float z = v[2] * std::cos(ry) + v[0] * std::sin(ry);
  float y = v[1] * std::cos(rx) + z * std::sin(rx);
  z = z * std::cos(rx) - v[1] * std::sin(rx);
  const float x2 = x * std::cos(rz) - y * std::sin(rz);
  const float y2 = x * std::sin(rz) + y * std::cos(rz);
  return {x2, y2, z};
}

bool finite_light(const clip::AnimatedTransform& pose) {
  return std::isfinite(pose.x) && std::isfinite(pose.y) && std::isfinite(pose.z);
}

}  // namespace

bool collect_lights(const FrameProject& p, Time time, const FrameConstants& k, draw_list::Scene& s,
                    std::vector<ShadowLight>& shadow_lights) {
  float ambient = 0;
  for (const clip::Clip* each : p.clips) {
    const clip::Clip& c = *each;
    if (!c.content) continue;
    const auto* light = std::get_if<clip::LightContent>(&*c.content);
    if (!light || !clip_visible_at(c, time)) continue;
    if (p.project.timeline.lane_state(c.track, c.lane_index).hidden) continue;
    const auto pose = clip::transform_at(c, time);
    const float opacity = clip_opacity_at(c, pose.opacity, time);
    // The strongest ambient wins instead of a sum: 0.2 and 0.5 give 0.5. The clip's opacity does
    // not weaken it.
    if (std::isfinite(light->ambient))
      ambient = std::max(ambient, std::clamp(light->ambient, 0.0f, 1.0f));
    // Goes on instead of stopping, since later lights can still raise the ambient level. Past
    // eight records they add neither a record nor a shadow.
    if (s.lights.size() >= 8) continue;
    const float strength = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 0.0f;
    std::array<float, 3> rgb{1, 1, 1};
    if (const auto c3 = layers::parse_hex_rgba(light->color)) rgb = {(*c3)[0], (*c3)[1], (*c3)[2]};
    // Taken before the camera is applied, because shadows are worked out on the canvas and
    // projected later. A light faded to nothing casts none.
    if (strength > 0 && std::isfinite(light->shadow) && light->shadow > 0 && finite_light(pose))
      shadow_lights.push_back(
          {k.aspect * (pose.x - 0.5f), pose.y - 0.5f, pose.z / 1080.0f,
           std::isfinite(light->range) ? std::max(light->range / 1080.0f, 0.01f) : 0.01f,
           strength * std::min(light->shadow, 1.0f)});
    auto pos = to_camera(k.camera, {(pose.x - 0.5f - k.camera.x) * k.aspect,
                                    pose.y - 0.5f - k.camera.y, pose.z / 1080.0f});
    // Moves the origin from the canvas to the viewer, with the same distance and z terms as
    // camera_depth.
    pos[2] += k.camera.distance - k.camera.z / 1080.0f;
    const float reach = std::max(light->range / 1080.0f, 0.01f);
    draw_list::Light rec;
    rec.pos = {pos[0], pos[1], pos[2], std::isfinite(reach) ? reach : 0.01f};
    // Both cone values start below -1, the lowest cosine there is, so they cannot equal those of a
    // spot.
    rec.color = {rgb[0] * strength, rgb[1] * strength, rgb[2] * strength, -1.5f};
    rec.dir = {0, 0, 0, -2};
    if (light->kind == clip::LightKind::spot) {
      const float cone = std::isfinite(light->cone) ? std::clamp(light->cone, 5.0f, 170.0f) : 50.0f;
      const float soft =
          std::isfinite(light->softness) ? std::clamp(light->softness, 0.0f, 1.0f) : 0.0f;
      const float outer = std::cos(cone / 2 * kRad);
      // A cone of 60 degrees with softness 0.5 gives an outer cosine of cos 30 = 0.866 and an
      // inner one of cos 16.5 = 0.959. At softness 0 the two would meet, so 0.002 keeps them
      // apart.
      rec.color.w = std::max(std::cos(cone / 2 * kRad * (1 - 0.9f * soft)), outer + 0.002f);
      // A spot points into the canvas, turned by the light's own tilts.
      const float tx = pose.rotate_x * kRad, ty = pose.rotate_y * kRad;
      // With no tilts this is (0, 0, 1), straight away from the viewer, before the camera turns
      // it.
      const auto d = to_camera(
          k.camera, {std::sin(ty) * std::cos(tx), -std::sin(tx), std::cos(ty) * std::cos(tx)});
      rec.dir = {d[0], d[1], d[2], outer};
    }
    s.lights.push_back(rec);
  }
  s.ambient = ambient;
  // Ambient alone counts as lit, even with no record.
  return !s.lights.empty() || ambient > 0;
}

void push_light_pass(const FrameConstants& k, draw_list::Scene& s) {
  Pose canvas;
  canvas.x = canvas.y = 0;
  const auto seen = camera_project(k.camera, canvas, k.aspect);
  if (!seen) return;
  const float W = float(k.width), H = float(k.height), sc = seen->scale;
  const float depth = camera_depth(k.camera, canvas, k.aspect);
  draw_list::Shape q;
  // camera_project keeps the unscaled width and reports the scale apart, so the box is shrunk
  // about its centre here: width 1 at scale 0.5 starts 0.25 further in.
  q.rect = {W * (seen->x + (seen->width - seen->width * sc) / 2),
            H * (seen->y + (seen->height - seen->height * sc) / 2), W * seen->width * sc,
            H * seen->height * sc};
  // The fill carries numbers, not a colour: the plane's depth, then the canvas heights one output
  // pixel spans at that depth.
  q.fill = {depth, depth / (k.camera.distance * k.camera.scale * std::max(H, 1.0f)), 0, 1};
  q.shape = {0, 0, 0, seen->rotation * kRad};
  q.extra = {4, 0.5f, 1, 1};
  q.fx = {float(static_cast<std::uint8_t>(draw_list::Paint::LightPass)), 0, seen->rotate_x * kRad,
          seen->rotate_y * kRad};
  draw_list::scene_push_quad(s, q, 3);
}

float plane_depth(const FrameConstants& k, const Pose& seen) {
  constexpr float kRadians = 0.017453292f;
  const auto& cam = k.camera;
  const float dx = (seen.x + seen.width / 2 - 0.5f - cam.x) * k.aspect;
  const float dy = seen.y + seen.height / 2 - 0.5f - cam.y;
  const float z = seen.z / 1080.0f;
  const float yaw = -cam.rotate_y * kRadians, pitch = -cam.rotate_x * kRadians;
  return dy * std::sin(pitch) + (z * std::cos(yaw) - dx * std::sin(yaw)) * std::cos(pitch) +
         cam.distance - cam.z / 1080.0f;
}

float material_value(const qm_core::model::clip::Clip& c) {
  if (!c.material) return 0;
  // Two values share one float: gloss 0.5 with shine 1 gives 50.99. The factor 0.99 keeps full
  // shine from spilling into the next gloss step.
  return std::round(std::clamp(c.material->gloss, 0.0f, 1.0f) * 100) +
         std::clamp(c.material->shine, 0.0f, 1.0f) * 0.99f;
}

}  // namespace qm_engine::scene
