#include "scene/drawn_layer.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/clip_eval.hpp"

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;
using compositor::Shape;

bool push_drawn_layer(compositor::Scene& scene, const clip::Clip& c, Time time,
                      const FrameConstants& k) {
  if (!c.content) return false;
  const auto* shape = std::get_if<clip::ShapeContent>(&*c.content);
  if (!shape) return false;  // the clip layer assembly's part
  const auto pose = clip::transform_at(c, time);
  for (float v : {pose.x, pose.y, pose.width, pose.height, pose.scale, pose.rotation, pose.opacity})
    if (!std::isfinite(v)) return false;
  const float opacity = std::clamp(clip_opacity_at(c, pose.opacity, time), 0.0f, 1.0f);
  if (!(opacity > 0)) return false;

  const float W = float(k.width), H = float(k.height);
  const float w = pose.width * pose.scale * W, h = pose.height * pose.scale * H;
  const float cx = (pose.x + pose.width / 2) * W, cy = (pose.y + pose.height / 2) * H;
  Shape q;
  q.rect = {cx - w / 2, cy - h / 2, w, h};
  if (shape->fill)
    if (auto f = parse_color(*shape->fill)) q.fill = {(*f)[0], (*f)[1], (*f)[2], (*f)[3]};
  if (shape->stroke && shape->stroke_width > 0)
    if (auto f = parse_color(*shape->stroke)) q.stroke = {(*f)[0], (*f)[1], (*f)[2], (*f)[3]};
  using SK = compositor::ShapeKind;
  SK kind = SK::RoundedRect;
  switch (shape->shape) {
    case clip::ShapeKind::ellipse: kind = SK::Ellipse; break;
    case clip::ShapeKind::line: kind = SK::Line; break;
    default: break;
  }
  q.shape = {float(static_cast<std::uint8_t>(kind)),
             std::max(shape->corner_radius, 0.0f) * k.frame_unit,
             std::max(shape->stroke_width, 0.0f) * k.frame_unit, pose.rotation * 0.017453292f};
  q.extra = {float(shape->sides), shape->inner_ratio, 1, opacity};
  compositor::scene_push_quad(scene, q, 0);
  return true;
}

}  // namespace qm_engine::scene
