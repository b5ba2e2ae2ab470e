/*
 * Works out where a layer's copies sit at time t by reading each Repeater number through its
 * keyframes, limiting it, and adding up one step per copy.
 */
#include "qm/core/model/clip/repeat_copies.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/clip_eval.hpp"

namespace qm_core::model::motion_tools {

namespace {

constexpr int kMostCopies = 36;
constexpr float kRad = 0.017453292f;

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

std::vector<RepeaterCopy> copies_at(const Repeater& r, std::span<const animation::Keyframe> keys,
                                    Time t) {
  using animation::AnimProp;
  auto value = [&](AnimProp prop, float own) {
    return clip::keyed_value_at(keys, prop, t, own).value;
  };
  const float count =
      std::clamp(finite_or(value(AnimProp::RepeaterCopies, r.copies), 0), 0.0f, float(kMostCopies));
  const float ox = finite_or(value(AnimProp::RepeaterOffsetX, r.offset_x), 0);
  const float oy = finite_or(value(AnimProp::RepeaterOffsetY, r.offset_y), 0);
  const float turn = finite_or(value(AnimProp::RepeaterRotation, r.rotation), 0);
  const float grow = std::clamp(finite_or(value(AnimProp::RepeaterScale, r.scale), 1), 0.05f, 4.0f);
  const float end =
      std::clamp(finite_or(value(AnimProp::RepeaterOpacity, r.end_opacity), 1), 0.0f, 1.0f);

  // A count of 2.5 makes three copies; 0 makes none, so the division by count below isn't reached.
  const int n = int(std::ceil(count));
  const float part = count - std::floor(count);  // how far the last copy has faded in
  std::vector<RepeaterCopy> out;
  out.reserve(std::size_t(n));
  RepeaterCopy at;
  for (int i = 1; i <= n; ++i) {
    // This step's offset turns with the copy it starts from.
    const float a = at.rotation * kRad;
    // The offset turns but isn't scaled, so shrinking copies keep their spacing.
    at.dx += ox * std::cos(a) - oy * std::sin(a);
    at.dy += ox * std::sin(a) + oy * std::cos(a);
    at.rotation += turn;
    at.scale *= grow;
    // With count 2.5 and end 0.5 the opacities are 0.8, 0.6 and 0.5, and the last is then halved
    // to 0.25. The min stops i = 3 from fading past end.
    at.opacity = 1 + (end - 1) * std::min(float(i) / count, 1.0f);
    RepeaterCopy copy = at;
    if (i == n && part > 0) copy.opacity *= part;
    out.push_back(copy);
  }
  return out;
}

}  // namespace qm_core::model::motion_tools
