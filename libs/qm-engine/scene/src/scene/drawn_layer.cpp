#include "scene/drawn_layer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/engine/layers/clip_layers.hpp"
#include "scene/layer_motion.hpp"
#include "scene/lights.hpp"
#include "scene/repeater_copies.hpp"
#include "scene/video_layer.hpp"

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;

namespace {

constexpr float kRad = 0.017453292f;

// The pose scaled so that the zoom window (shares of the frame) fills the frame.
void zoom_pose(Pose& pose, const ZoomRect& z) {
  const float zw = std::max(z[2], 0.0001f), zh = std::max(z[3], 0.0001f);
  const float cx = (pose.x + pose.width / 2 - z[0]) / zw,
              cy = (pose.y + pose.height / 2 - z[1]) / zh;
  pose.width /= zw;
  pose.height /= zh;
  pose.x = cx - pose.width / 2;
  pose.y = cy - pose.height / 2;
}

// The clip's pose at a time through the camera (and the zoom, when given) with the fade rule
// applied; none when it is not a number, culled or fully transparent.
std::optional<Pose> placed_at(const clip::Clip& c, Time time, const FrameConstants& k,
                              const ZoomRect* zoom) {
  auto pose = clip::transform_at(c, time);
  if (!finite_pose(pose)) return std::nullopt;
  auto seen = camera_project(k.camera, pose, k.aspect);
  if (!seen) return std::nullopt;
  if (zoom) zoom_pose(*seen, *zoom);
  seen->opacity = std::clamp(clip_opacity_at(c, seen->opacity, time), 0.0f, 1.0f);
  if (!(seen->opacity > 0)) return std::nullopt;
  return seen;
}

// What every item of one copy of the clip carries: its reveal mask over the placed box, its
// lens focus and, in a lit frame, how far its plane is from the camera.
layers::LayerAdjust adjust_of(const clip::Clip& c, const Pose& seen, const FrameConstants& k,
                              bool lit) {
  layers::LayerAdjust a;
  const float W = float(k.width), H = float(k.height);
  if (const auto reveal = clip::reveal_or_anim(c)) {
    a.mask_box = {W * (seen.x + seen.width / 2), H * (seen.y + seen.height / 2),
                  W * seen.width * seen.scale / 2, H * seen.height * seen.scale / 2};
    a.mask = {float(static_cast<std::uint8_t>(reveal->kind) + 1) + (reveal->invert ? 16.0f : 0.0f),
              std::isfinite(seen.reveal) ? seen.reveal : 1.0f, reveal->angle * kRad,
              std::max(reveal->feather * k.frame_unit, 0.5f)};
  }
  a.focus_point = {seen.focus_x, seen.focus_y};
  a.lens_focus =
      lens_focus(seen.focus, seen.focus_sharp,
                 seen.focus_look == qm_core::model::focus::FocusLook::Bokeh, k.frame_unit, H);
  if (lit && c.track != clip::TrackKind::Camera && !(c.material && c.material->emissive)) {
    const float d = plane_depth(k, seen);
    if (d >= 0.05f) {
      a.lit = true;
      a.light_depth = d;
      a.light_span = d / (k.camera.distance * k.camera.scale * std::max(H, 1.0f));
      a.material = material_value(c);
    }
  }
  return a;
}

std::uint32_t rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// -0.5 to 0.5, the same for every frame within one step.
float glitch_hash(std::uint32_t x) {
  const std::uint32_t h = rotl(x * 0x9E3779B9u, 13) * 0x85EBCA6Bu;
  return float(h >> 8) * (1.0f / 16777216.0f) - 0.5f;
}

}  // namespace

float lens_focus(float blur_1080, float sharp, bool bokeh, float unit, float height) {
  auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
  const float blur = std::min(std::max(finite(blur_1080), 0.0f) * unit, 4095.0f);
  const float depth = std::min(std::round(std::max(finite(sharp), 0.0f) * 0.25f * height), 4000.0f);
  const float value = depth * 4096 + (std::isfinite(blur) ? blur : 0.0f);
  return bokeh && blur > 0 ? -value : value;
}

bool push_drawn_layer(draw_list::Scene& scene, std::vector<draw_list::PrivacyShape>& privacy,
                      const FrameProject& project, const clip::Clip& c, Time time,
                      const FrameConstants& k, bool lit, const ZoomRect* zoom) {
  if (!c.content && !project.shows_picture(c)) return false;
  const auto seen = placed_at(c, time, k, zoom);
  if (!seen) return false;
  const std::size_t before = scene.order.size();
  const auto mark = draw_list::scene_mark(scene);
  const layers::FrameSize size{float(k.width), float(k.height), k.frame_unit};
  const std::int64_t local = time.us - c.start.us;
  auto draw = [&](const Pose& pose, std::int64_t at, const layers::LayerAdjust& adjust) {
    layers::clip_layers(project, c, pose, Time{at}, size, adjust, scene, privacy);
  };
  const bool effects = !c.effects_off && !project.project.timeline.clip_effects_off(c);

  // Echoes: earlier poses of the clip behind it, oldest first, each fainter.
  if (effects && c.echo) {
    const auto& e = *c.echo;
    const float decay = std::isfinite(e.fade) ? std::clamp(e.fade, 0.0f, 1.0f) : 0.0f;
    for (int n = std::min<int>(e.count, 8); n >= 1; --n) {
      const std::int64_t back = std::int64_t(n) * e.delay.us;
      if (local < back) continue;
      auto copy = placed_at(c, Time{time.us - back}, k, zoom);
      if (!copy) continue;
      copy->opacity *= std::pow(decay, float(n));
      if (!(copy->opacity > 0)) continue;
      draw(*copy, local - back, adjust_of(c, *copy, k, lit));
    }
  }

  // Repeater copies, each placed through the camera; under the layer the farthest comes first.
  std::vector<Pose> copies;
  if (effects && c.repeater) {
    auto layer = clip::transform_at(c, time);
    layer.opacity = clip_opacity_at(c, layer.opacity, time);
    const auto steps =
        qm_core::model::motion_tools::copies_at(*c.repeater, c.keyframes, Time{local});
    copies = repeater_poses(layer, steps, k.aspect);
  }
  auto draw_copies = [&](bool reverse) {
    for (std::size_t i = 0; i < copies.size(); ++i) {
      const Pose& at = copies[reverse ? copies.size() - 1 - i : i];
      auto copy = camera_project(k.camera, at, k.aspect);
      if (!copy || !finite_pose(*copy)) continue;
      copy->opacity = std::clamp(copy->opacity, 0.0f, 1.0f);
      if (!(copy->opacity > 0)) continue;
      draw(*copy, local, adjust_of(c, *copy, k, false));
    }
  };
  const bool above =
      c.repeater && c.repeater->order == qm_core::model::motion_tools::RepeaterOrder::Above;
  if (!above) draw_copies(true);

  const auto adjust = adjust_of(c, *seen, k, lit);
  const float g = seen->glitch;
  if (effects && std::isfinite(g) && g > 0) {
    // Two tinted copies split sideways and the clip itself jittered, in 50 ms steps.
    const auto step = std::uint32_t(local / 50000);
    const float u = g * 14 * k.frame_unit, r = u * glitch_hash(step);
    auto red = adjust, cyan = adjust, self = adjust;
    red.tint_on = cyan.tint_on = true;
    red.tint = {1, 0.1f, 0.25f};
    cyan.tint = {0.1f, 0.9f, 1};
    red.tint_alpha = cyan.tint_alpha = 0.7f;
    red.offset = {r - u, 0};
    cyan.offset = {r + u, 0};
    self.offset = {glitch_hash(step ^ 0x55u) * u * 1.5f, glitch_hash(step ^ 0xAAu) * u * 0.3f};
    draw(*seen, local, red);
    draw(*seen, local, cyan);
    draw(*seen, local, self);
  } else {
    draw(*seen, local, adjust);
    // A flash lays the clip over itself again in white.
    if (std::isfinite(seen->flash) && seen->flash > 0.001f) {
      auto white = adjust;
      white.tint_on = true;
      white.tint = {1, 1, 1};
      white.tint_alpha = std::min(seen->flash, 1.0f);
      draw(*seen, local, white);
    }
    // Everything the clip drew blurs along its move across the shutter.
    if (const auto motion = layer_motion_blur(project, c, time, *seen, k))
      spread_motion_blur(*motion, scene, mark.quads, mark.sprites);
    if (above) draw_copies(false);
  }
  return scene.order.size() != before;
}

}  // namespace qm_engine::scene
