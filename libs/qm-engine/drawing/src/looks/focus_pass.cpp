/*
 * Works out the focus blur of a clip at a given time and packs it for the draw list. focus_pass_at
 * evaluates the clip's focus and places it on the quad, with tilt_lens deriving the band for the
 * lens shape from the quad's tilt. An empty result means there is no blur to draw. focus_ramp_of
 * then converts a pass into a Ramp.
 */
#include "looks/focus_pass.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/clip_eval.hpp"

namespace qm_engine::looks {

namespace clip = qm_core::model::clip;
namespace focus = qm_core::model::focus;

namespace {
constexpr float kRad = 0.017453292f;
}

std::optional<TiltBand> tilt_lens(float amount, float sharp, const FocusQuad& q,
                                  const OutputFactors& k) {
  const float W = q.w * q.scale * k.px, H = q.h * q.scale * k.py;
  const float r = q.rotation * kRad, a = -q.tilt_x * kRad, b = q.tilt_y * kRad;
  // gx and gy are the depth change across the quad's full width and height once it is rotated and
  // tilted. With W = 1000, tilt_y = 30 and no other turn, gx is -500 and gy is 0.
  const float gx = W * (std::sin(r) * std::sin(a) * std::cos(b) - std::cos(r) * std::sin(b));
  const float gy = H * (std::cos(r) * std::sin(a) * std::cos(b) + std::sin(r) * std::sin(b));
  const float L = std::hypot(gx, gy);
  const float amount_px = std::max(amount, 0.0f) * k.pz;
  // The comparisons are negated so that NaN fails them too. An untilted quad has no depth slope,
  // hence no direction for the band.
  if (!(amount_px >= 0.5f) || !std::isfinite(amount_px) || !(L >= 0.001f) || !std::isfinite(L))
    return std::nullopt;
  const float D = std::max(std::abs(gx) + std::abs(gy), 0.0001f * L);
  const float s = std::max(sharp, 0.0f) * 0.25f;
  // A larger depth range D gives a narrower band. With D = 500, k.py = 1000 and sharp = 1, inner
  // is 0.5 and outer is 2.
  return TiltBand{std::atan2(gx, -gy) / kRad, s * k.py / D, (0.75f + s) * k.py / D, 3 * amount_px};
}

std::optional<FocusPass> focus_pass_at(const clip::Clip& c, const FocusQuad& q, qm_core::Time t,
                                       const OutputFactors& k) {
  if (!c.focus) return std::nullopt;
  // Focus is evaluated in time counted from the clip's start.
  const auto v = clip::focus_at(c, qm_core::Time{t.us - c.start.us});
  if (!v) return std::nullopt;
  FocusPass pass;
  // Centre followed by half sizes; scale grows the area about its centre.
  pass.area = {k.px * (q.x + q.w / 2), k.py * (q.y + q.h / 2), k.px * q.w * q.scale / 2,
               k.py * q.h * q.scale / 2};
  pass.rotation = q.rotation * kRad;
  pass.position = {v->x, v->y};
  pass.look = v->look == focus::FocusLook::Bokeh ? 1.0f : 0.0f;
  pass.angle = v->angle * kRad;
  float amount = v->blur;
  const bool device = c.frame && c.frame->device.has_value();
  switch (c.focus->shape) {
    case focus::FocusShape::Lens: {
      // The lens needs a device frame, and it returns early because tilt_lens has already set and
      // checked the strength.
      if (!device) return std::nullopt;
      const auto band = tilt_lens(v->blur, v->sharp, q, k);
      if (!band) return std::nullopt;
      pass.kind = float(FocusKind::Band);
      pass.inner = band->inner;
      pass.outer = band->outer;
      pass.angle = band->angle_degrees * kRad;
      pass.strength = band->strength;
      return pass;
    }
    case focus::FocusShape::Band:
      pass.kind = float(FocusKind::Band);
      // Sharp is the band's full width, so half lies on each side, while a spot uses it whole.
      // Sharp 0.4 and softness 0.1 give 0.2 and 0.3 here, but 0.4 and 0.5 for a spot.
      pass.inner = v->sharp / 2;
      pass.outer = v->sharp / 2 + v->softness;
      break;
    case focus::FocusShape::Spot:
      pass.kind =
          float(v->spot == focus::FocusSpot::Wide ? FocusKind::WideSpot : FocusKind::RoundSpot);
      pass.inner = v->sharp;
      pass.outer = v->sharp + v->softness;
      break;
    case focus::FocusShape::Fade:
      pass.kind = float(FocusKind::Fade);
      pass.inner = v->start;
      pass.outer = v->end;
      break;
  }
  pass.strength = k.pz * amount;
  if (!(pass.strength >= 0.5f) || !std::isfinite(pass.strength)) return std::nullopt;
  return pass;
}

draw_list::Ramp focus_ramp_of(const FocusPass& f,
                              qm_core::model::blur_ramp::BlurRampFalloff falloff) {
  auto finite = [](float v, float d) { return std::isfinite(v) ? v : d; };
  draw_list::Ramp r;
  r.box_ = {finite(f.area[0], 0), finite(f.area[1], 0), finite(f.area[2], 0), finite(f.area[3], 0)};
  // Strength is copied unchecked, unlike its neighbours, so the pass must already hold a finite
  // one.
  r.shape = {finite(f.rotation, 0), f.strength, finite(f.inner, 0), finite(f.outer, 0)};
  r.dir = {finite(f.angle, 0), f.kind, float(static_cast<std::uint8_t>(falloff)), 0};
  r.focus = {std::clamp(finite(f.position[0], 0.5f), 0.0f, 1.0f),
             std::clamp(finite(f.position[1], 0.5f), 0.0f, 1.0f), f.look, 0};
  return r;
}

}  // namespace qm_engine::looks
