/*
 * Draws a clip without footage of its own kind: its pose at the given time is passed through the
 * camera, faded, and handed to the clip layer assembly.
 */
#include "scene/drawn_layer.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/engine/layers/clip_layers.hpp"
#include "scene/video_layer.hpp"

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;

bool push_drawn_layer(compositor::Scene& scene, std::vector<compositor::PrivacyShape>& privacy,
                      const qm_core::model::project::Project& project, const clip::Clip& c,
                      Time time, const FrameConstants& k) {
  if (!c.content && c.kind != clip::ClipKind::Image) return false;
  auto pose = clip::transform_at(c, time);
  if (!finite_pose(pose)) return false;
  const auto seen = camera_project(k.camera, pose, k.aspect);
  if (!seen) return false;
  pose = *seen;
  pose.opacity = std::clamp(clip_opacity_at(c, pose.opacity, time), 0.0f, 1.0f);
  // Written as a negated test so that an opacity that isn't a number is refused along with zero.
  if (!(pose.opacity > 0)) return false;
  const std::size_t before = scene.order.size();
  // The assembly gets time counted from the clip's start, not the timeline's.
  layers::clip_layers(project, c, pose, Time{time.us - c.start.us},
                      {float(k.width), float(k.height), k.frame_unit}, {}, scene, privacy);
  return scene.order.size() != before;
}

}  // namespace qm_engine::scene
