/*
 * Finds the camera for a moment and carries layer poses through it. camera_at takes the thread's
 * override first, then the first showing camera clip, then a default camera. The depth functions
 * and camera_project all build on relative(), so sorting and drawn size rest on the same depth.
 */
#include "qm/engine/scene/scene_camera.hpp"

#include "qm/core/model/clip/turns.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;
using qm_core::Time;

namespace {

constexpr double kRad = 3.14159265358979323846 / 180.0;

// Belongs to one thread and stays until it is set again, so a render that sets it must clear it
// with nullopt.
thread_local std::optional<CameraOverride> tl_override;

using namespace qm_core::model::clip::turns;

struct Relative {
  double X, Y, d;
};
// Gives the box centre in the camera's turned axes, in canvas heights. Roll, distance and the
// camera's z are left to the callers.
Relative relative(const SceneCamera& cam, const Pose& p, float aspect) {
  const double px = (double(p.x) + p.width / 2.0 - 0.5 - cam.x) * aspect;
  const double py = double(p.y) + p.height / 2.0 - 0.5 - cam.y;
  const double pz = double(p.z) / 1080.0;
  const double ry = -double(cam.rotate_y) * kRad, rx = -double(cam.rotate_x) * kRad;
  const double X = px * std::cos(ry) - pz * std::sin(ry);
  const double a = pz * std::cos(ry) + px * std::sin(ry);
  const double Y = py * std::cos(rx) + a * std::sin(rx);
  const double d = a * std::cos(rx) - py * std::sin(rx);
  return {X, Y, d};
}

}  // namespace

void set_camera_override(std::optional<CameraOverride> view) { tl_override = view; }
std::optional<CameraOverride> camera_override() { return tl_override; }

SceneCamera camera_at(const qm_core::model::project::Project& p, Time t, float aspect) {
  return camera_at(layers::FrameProject(p), t, aspect);
}

SceneCamera camera_at(const layers::FrameProject& p, Time t, float aspect) {
  SceneCamera cam;
  if (tl_override) {
    cam.x = tl_override->x;
    cam.y = tl_override->y;
    cam.rotate_x = tl_override->rotate_x;
    cam.rotate_y = tl_override->rotate_y;
    // Distance 1.8 gives z 0, and 0.9 gives 972, nearer the canvas. The floor of 0.1 stops the
    // view short of distance zero.
    cam.z = (1.8f - std::max(tl_override->distance, 0.1f)) * 1080.0f;
    cam.active = cam.include_video = cam.sort_by_depth = true;
    return cam;
  }
  for (const clip::Clip* each : p.clips) {
    const clip::Clip& c = *each;
    if (!c.content) continue;
    const auto* content = std::get_if<clip::CameraContent>(&*c.content);
    // The end is exclusive, so of two clips that touch only the later one shows at the joint.
    // Where clips overlap, the first in the list wins.
    if (!content || t < c.start || t.us >= c.start.us + c.duration.us) continue;
    if (p.project.timeline.lane_state(c.track, c.lane_index).hidden) continue;
    const auto pose = clip::transform_at(c, t);
    cam.x = pose.x;
    cam.y = pose.y;
    cam.rotate_x = pose.rotate_x;
    cam.rotate_y = pose.rotate_y;
    cam.rotation = pose.rotation;
    cam.z = pose.z;
    cam.scale = std::max(pose.scale, 0.01f);
    cam.focus_depth = content->focus_depth;
    cam.focus_blur = content->focus_blur;
    cam.include_video = content->include_video;
    cam.sort_by_depth = content->sort_by_depth;
    // Lens 24 on a landscape canvas gives distance 1, and 48 gives 2; a portrait canvas scales
    // this by its aspect.
    if (content->lens)
      cam.distance = std::min(aspect, 1.0f) * std::clamp(*content->lens, 12.0f, 300.0f) / 24.0f;
    cam.active = true;
    return cam;
  }
  // With no camera clip showing, one 3D group motion on any clip, whatever its time, still
  // switches projection on.
  cam.active = std::ranges::any_of(p.clips, [](const clip::Clip* c) {
    return std::ranges::any_of(c->group_motions, [](const auto& g) { return g.is_3d(); });
  });
  return cam;
}

float camera_depth(const SceneCamera& cam, const Pose& pose, float aspect) {
  return float(cam.distance + relative(cam, pose, aspect).d - cam.z / 1080.0);
}

// These keys leave out the distance and the camera's z, which are the same for all clips and do
// not change the order; camera_depth includes them.
DepthKeys camera_depths(const std::vector<const clip::Clip*>& clips, Time time,
                        const SceneCamera& cam, float k) {
  DepthKeys out;
  out.reserve(clips.size());
  for (const clip::Clip* c : clips)
    out.emplace_back(c, float(relative(cam, clip::transform_at(*c, time), k).d));
  return out;
}

DepthKeys camera_depths_at(const std::vector<std::size_t>& indices,
                           const std::vector<const clip::Clip*>& clips, Time time,
                           const SceneCamera& cam, float k) {
  std::vector<const clip::Clip*> picked;
  picked.reserve(indices.size());
  // Indexes out of range are dropped, so the result can be shorter than the list; match entries by
  // clip, not by position.
  for (std::size_t i : indices)
    if (i < clips.size()) picked.push_back(clips[i]);
  return camera_depths(picked, time, cam, k);
}

std::optional<Pose> camera_project(const SceneCamera& cam, const Pose& pose, float aspect) {
  // A flat layer under an inactive camera passes through exactly; one with its own z is still
  // projected.
  if (!cam.active && pose.z == 0) return pose;
  const auto [X, Y, d] = relative(cam, pose, aspect);
  const double depth = cam.distance + d - cam.z / 1080.0;
  // Culls what is nearer than 0.05 or behind the viewer, and NaN depths, before the division.
  if (!(depth >= 0.05)) return std::nullopt;
  // At distance 1 a layer at depth 2 is drawn at half size.
  const double k = cam.distance / depth * cam.scale;
  const double r = -double(cam.rotation) * kRad;
  const double sx = (X * std::cos(r) + Y * std::sin(r)) * k / aspect + 0.5;
  const double sy = (-X * std::sin(r) + Y * std::cos(r)) * k + 0.5;
  Pose out = pose;
  // Width and height stay as they were and only the scale changes, so x and y place the unscaled
  // box round the projected centre.
  out.x = float(sx - pose.width / 2.0);
  out.y = float(sy - pose.height / 2.0);
  out.scale = float(pose.scale * k);
  if (cam.rotation != 0 || cam.rotate_x != 0 || cam.rotate_y != 0 || std::isnan(cam.rotation) ||
      std::isnan(cam.rotate_x) || std::isnan(cam.rotate_y)) {
    const M3 L = orientation(pose.rotation, pose.rotate_x, pose.rotate_y);
    // Yaw applies first, then pitch, then roll, the order used for positions.
    const M3 V = mul(mul(rot_z(-cam.rotation), rot_x(-cam.rotate_x)), rot_y(-cam.rotate_y));
    const Angles seen = angles_of(mul(V, L));
    out.rotation = seen.rotation;
    out.rotate_x = seen.rotate_x;
    out.rotate_y = seen.rotate_y;
  }
  if (cam.focus_blur > 0)
    out.blur = float(pose.blur + cam.focus_blur * std::fabs(d - cam.focus_depth / 1080.0) * 4.0);
  return out;
}

}  // namespace qm_engine::scene
