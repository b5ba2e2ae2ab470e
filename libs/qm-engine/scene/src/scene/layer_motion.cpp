/*
 * Places the clip's box at both ends of the exposure, each through the camera of that moment, and
 * reduces the difference to a move, a turn and a growth about the box's present centre.
 * spread_motion_blur then gives each quad and text sprite from the given indexes on its own share,
 * so those indexes must be taken before the layer is drawn.
 */
#include "scene/layer_motion.hpp"

#include <cmath>
#include <memory>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/timing.hpp"
#include "qm/core/time/saturating.hpp"
#include "qm/engine/layers/text_layer.hpp"

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;

std::optional<LayerMotion> layer_motion_blur(const FrameProject& p, const clip::Clip& c, Time time,
                                             const Pose& seen, const FrameConstants& k) {
  const auto exposure = qm_core::model::timing::motion_blur_exposure(p.project, c);
  if (!exposure || exposure->first <= 0) return std::nullopt;
  const std::int64_t half = exposure->first / 2;
  auto at = [&](std::int64_t t) {
    return camera_project(camera_at(p, Time{t}, k.aspect), clip::transform_at(c, Time{t}),
                          k.aspect);
  };
  // Saturating arithmetic keeps a time near the limits of the type from wrapping round.
  const auto a = at(qm_core::time::saturating_sub(time.us, half));
  const auto b = at(qm_core::time::saturating_add(time.us, half));
  if (!a || !b) return std::nullopt;
  const float W = float(k.width), H = float(k.height);
  auto centre = [&](const Pose& q) {
    return std::array<float, 2>{W * (q.x + q.width / 2), H * (q.y + q.height / 2)};
  };
  const auto c0 = centre(*a), c1 = centre(*b);
  LayerMotion m;
  m.move = {c1[0] - c0[0], c1[1] - c0[1]};
  m.turn = (b->rotation - a->rotation) * 0.017453292f;
  const float w0 = W * a->width * a->scale;
  // A width going from 200 to 220 px gives 0.1. A box with almost no width counts as not growing,
  // which avoids dividing by nearly zero.
  m.growth = w0 > 0.001f ? (W * b->width * b->scale) / w0 - 1 : 0.0f;
  const float half_diagonal = std::hypot(w0, H * a->height * a->scale) / 2;
  // Turn and growth act most at the corners, half a diagonal from the centre: a turn of 0.002 at
  // 500 px adds 1 px.
  const float sweep =
      (std::fabs(m.growth) + std::fabs(m.turn)) * half_diagonal + std::hypot(m.move[0], m.move[1]);
  // Written as a negation so that a NaN sweep is turned away too.
  if (!(sweep >= 0.5f) || !std::isfinite(sweep)) return std::nullopt;
  m.centre = centre(seen);
  return m;
}

draw_list::Vec4 motion_of_point(const LayerMotion& m, float x, float y) {
  const float rx = x - m.centre[0], ry = y - m.centre[1];
  // With growth 0.1 and no turn, a point 100 px right of the centre moves 10 px further right than
  // the centre does.
  return {m.move[0] + m.growth * rx - m.turn * ry, m.move[1] + m.turn * rx + m.growth * ry, m.turn,
          m.growth};
}

void spread_motion_blur(const LayerMotion& m, draw_list::Scene& s, std::size_t first_quad,
                        std::size_t first_sprite) {
  for (std::size_t i = first_quad; i < s.quads.size(); ++i) {
    auto& q = s.quads[i];
    q.motion = motion_of_point(m, q.rect.x + q.rect.z / 2, q.rect.y + q.rect.w / 2);
  }
  for (std::size_t i = first_sprite; i < s.sprites.size(); ++i) {
    auto& sprite = s.sprites[i];
    if (!sprite.layer) continue;
    // The motion goes on a fresh copy, so other holders of the old layer keep it unchanged.
    auto layer = std::make_shared<layers::TextLayer>(*sprite.layer);
    const auto v = motion_of_point(m, layer->position[0] + layer->size[0] / 2,
                                   layer->position[1] + layer->size[1] / 2);
    layer->motion = {v.x, v.y};
    sprite.layer = std::move(layer);
  }
}

}  // namespace qm_engine::scene
