/*
 * Expands a repeater's settings into accumulated steps, then applies those steps to a layer's
 * pose. The settings are sampled at one time and cleaned first, so later arithmetic sees finite
 * numbers in range. The layer's own pose is not in the output, which starts at the first copy.
 */
#include "scene/repeater_copies.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/clip_eval.hpp"

namespace qm_engine::scene {

namespace anim = qm_core::model::animation;

namespace {

constexpr int kMostCopies = 36;
constexpr float kRad = 0.017453292f;

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

std::vector<RepeaterCopy> repeater_copies_at(const qm_core::model::motion_tools::Repeater& r,
                                             std::span<const anim::Keyframe> keys, Time t) {
  auto value = [&](anim::AnimProp prop, float own) {
    return qm_core::model::clip::keyed_value_at(keys, prop, t, own).value;
  };
  // The finite check comes before the clamp because a NaN would pass through clamp unchanged.
  const float count = std::clamp(finite_or(value(anim::AnimProp::RepeaterCopies, r.copies), 0), 0.0f,
                                 float(kMostCopies));
  const float ox = finite_or(value(anim::AnimProp::RepeaterOffsetX, r.offset_x), 0);
  const float oy = finite_or(value(anim::AnimProp::RepeaterOffsetY, r.offset_y), 0);
  const float turn = finite_or(value(anim::AnimProp::RepeaterRotation, r.rotation), 0);
  const float grow = std::clamp(finite_or(value(anim::AnimProp::RepeaterScale, r.scale), 1), 0.05f, 4.0f);
  const float end =
      std::clamp(finite_or(value(anim::AnimProp::RepeaterOpacity, r.end_opacity), 1), 0.0f, 1.0f);

  const int n = int(std::ceil(count));
  const float part = count - std::floor(count);  // how far the last copy has faded in
  std::vector<RepeaterCopy> out;
  out.reserve(std::size_t(n));
  RepeaterCopy at;
  for (int i = 1; i <= n; ++i) {
    // This step's offset turns with the copy it starts from.
    const float a = at.rotation * kRad;
    at.dx += ox * std::cos(a) - oy * std::sin(a);
    at.dy += ox * std::sin(a) + oy * std::cos(a);
    at.rotation += turn;
    at.scale *= grow;
    // Set from the step number, not accumulated: with end 0.2 and count 4 the copies get 0.8, 0.6,
    // 0.4 and 0.2. A count of 0 skips the loop, so nothing divides by zero.
    at.opacity = 1 + (end - 1) * std::min(float(i) / count, 1.0f);
    RepeaterCopy copy = at;
    // A count of 2.5 gives n = 3 and part = 0.5, so the third copy is halved; a whole count has
    // part 0 and must skip this or its last copy would vanish.
    if (i == n && part > 0) copy.opacity *= part;
    out.push_back(copy);
  }
  return out;
}

std::vector<Pose> repeater_poses(const Pose& layer, std::span<const RepeaterCopy> copies,
                                 float aspect) {
  std::vector<Pose> out;
  out.reserve(copies.size());
  // Offsets are measured on a frame 1080 high, so x divides by 1080 times the aspect.
  const float across = 1080 * std::max(aspect, 1e-6f);
  for (const RepeaterCopy& c : copies) {
    Pose p = layer;
    p.x += c.dx / across;
    p.y += c.dy / 1080;
    p.rotation += c.rotation;
    p.scale *= c.scale;
    p.opacity *= c.opacity;
    out.push_back(p);
  }
  return out;
}

}  // namespace qm_engine::scene
