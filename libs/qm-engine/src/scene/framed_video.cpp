/*
 * Builds the quads drawn round a framed video and appends them in drawing order: a dim over the
 * whole frame, the shadow, then the fill plate. Shadow and plate take their box, rounding and
 * corners from the video's own camera values.
 */
#include "scene/framed_video.hpp"

#include <algorithm>
#include <cmath>

#include "qm/engine/layers/colors.hpp"

namespace qm_engine::scene {

using compositor::Shape;

std::array<std::uint64_t, 2> push_framed_decoration(compositor::Scene& s, const VideoLayer& v,
                                                    const FrameConstants& k) {
  const std::uint64_t first = s.overlay_quads.size();
  if (!v.frame) return {first, first};
  const auto& f = *v.frame;
  const auto& cam = v.camera;
  const float W = float(k.width), H = float(k.height);
  const float w = cam.frame.z * W, h = cam.frame.w * H;
  // Turns a centre in -1 to 1 with y upwards into pixels with y downwards: at 1920 by 1080, (0.5,
  // 0.5) becomes (1440, 270).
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
  if (f.shadow)
    if (const auto c = layers::parse_hex_rgba(f.shadow->color)) {
      Shape q = framed_quad(f.shadow->x * k.frame_unit, f.shadow->y * k.frame_unit);
      // The colour's own alpha is ignored in favour of the shadow's opacity, which counts as 0
      // when it isn't finite.
      q.fill = {(*c)[0], (*c)[1], (*c)[2],
                std::isfinite(f.shadow->opacity) ? std::clamp(f.shadow->opacity, 0.0f, 1.0f) : 0};
      q.fx.x = float(static_cast<std::uint8_t>(compositor::Paint::Soft));
      q.fx.y = std::max(f.shadow->blur, 0.0f) * k.frame_unit;
      q.extra.w = cam.look.y;
      s.overlay_quads.push_back(q);
    }
  if (f.fill)
    if (const auto c = layers::parse_hex_rgba(*f.fill)) {
      Shape q = framed_quad(0, 0);
      q.fill = {(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
      s.overlay_quads.push_back(q);
    }
  // First index and one past the last; both are equal when nothing was added.
  return {first, s.overlay_quads.size()};
}

}  // namespace qm_engine::scene
