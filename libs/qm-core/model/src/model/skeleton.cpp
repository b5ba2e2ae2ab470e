/*
 * Validates, poses and edits a two-dimensional bone skeleton with an optional skin mesh. check
 * enforces the limits and the ordering that the other functions lean on, and they do not run it
 * themselves. pose turns bone angles at a time into one matrix per bone, solve_ik finds the two
 * angles that bring a chain to a target, and bind_grid replaces the mesh with a weighted grid.
 * Points are shares of width and height, so lengths and angles are taken after multiplying x by
 * the aspect.
 */
#include "qm/core/model/skeleton.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

#include "qm/core/time/saturating.hpp"

namespace qm_core::model::skeleton {

using edit::CoreError;

namespace {

// In microseconds: 604,800 seconds.
constexpr std::int64_t one_week = 604'800'000'000;
constexpr float max_angle = 36'000.0f;

std::unexpected<CoreError> fail(const char* reason) {
  return std::unexpected(CoreError::invalid(reason));
}

bool angle_ok(float a) { return std::isfinite(a) && std::fabs(a) <= max_angle; }

bool unit(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }

float rest_length(const Bone& bone, float aspect) {
  return std::hypot((bone.from[0] - bone.to[0]) * aspect, bone.from[1] - bone.to[1]);
}

// Before the first key and after the last the nearest key's angle holds. Between two keys the
// easing of the earlier one shapes the step: from 0° at 0 s to 90° at 1 s, a linear easing gives
// 22.5° at 0.25 s. Keys must be strictly increasing in time, or the division could be by zero.
float own_angle(const Bone& bone, std::int64_t t) {
  if (bone.keys.empty()) return bone.angle;
  if (t <= bone.keys.front().time.us) return bone.keys.front().angle;
  if (t >= bone.keys.back().time.us) return bone.keys.back().angle;
  for (std::size_t i = 1; i < bone.keys.size(); ++i) {
    const BoneKeyframe& k0 = bone.keys[i - 1];
    const BoneKeyframe& k1 = bone.keys[i];
    if (t >= k1.time.us) continue;
    const auto fraction = static_cast<float>(static_cast<double>(t - k0.time.us) /
                                             static_cast<double>(k1.time.us - k0.time.us));
    return k0.angle + (k1.angle - k0.angle) * k0.easing.apply(fraction);
  }
  return bone.keys.back().angle;
}

// The matrix is stored by columns: a and b belong to x, c and d to y, and e and f are the shift.
std::array<float, 2> moved_point(const BoneMatrix& m, std::array<float, 2> p) {
  return {m.a * p[0] + m.c * p[1] + m.e, m.b * p[0] + m.d * p[1] + m.f};
}

}  // namespace

std::expected<void, CoreError> check(const Skeleton& s, Time clip_duration) {
  const std::int64_t offset = s.time_offset.us;
  if (offset < -one_week || offset > one_week ||
      (s.animation_duration &&
       (s.animation_duration->us < 0 || s.animation_duration->us > one_week)))
    return fail("Skeleton animation span exceeds one week");
  if (!std::isfinite(s.aspect) || s.aspect < 0.01f || s.aspect > 100.0f || s.bones.empty() ||
      s.bones.size() > 64)
    return fail("Skeleton needs 1–64 bones and aspect 0.01–100");

  // Keys may lie anywhere the animation or the shifted clip can reach. A 5 s clip with offset −2 s
  // and no animation duration allows −2 s to 5 s, and with offset 3 s it allows 0 s to 8 s. The
  // saturating add keeps a huge clip duration from wrapping.
  const std::int64_t span_from = std::min<std::int64_t>(0, offset);
  const std::int64_t span_to =
      std::max(s.animation_duration ? s.animation_duration->us : clip_duration.us,
               time::saturating_add(clip_duration.us, offset));

  for (std::size_t i = 0; i < s.bones.size(); ++i) {
    const Bone& bone = s.bones[i];
    // A parent must come earlier in the list. That rules out loops and lets pose work in a single
    // pass.
    if ((bone.parent && *bone.parent >= i) || bone.name.size() > 256 || !angle_ok(bone.angle))
      return fail("Invalid bone parent, name or angle");
    // The negated length test rejects NaN as well. A positive length also matters to solve_ik,
    // which divides by the product of two bone lengths.
    if (!unit(bone.from[0]) || !unit(bone.from[1]) || !unit(bone.to[0]) || !unit(bone.to[1]) ||
        !(rest_length(bone, s.aspect) >= 0.0001f))
      return fail("Rest joints must be 0–1 and bones must have positive length");
    bool keys_ok = bone.keys.size() <= 10'000;
    for (std::size_t k = 0; keys_ok && k < bone.keys.size(); ++k) {
      const BoneKeyframe& key = bone.keys[k];
      keys_ok = (k == 0 || bone.keys[k - 1].time < key.time) && key.time.us >= span_from &&
                key.time.us <= span_to && angle_ok(key.angle);
    }
    if (!keys_ok)
      return fail("Bone keys must be finite, sorted, unique and inside the source animation span");
  }

  // A skeleton without a mesh is valid.
  if (!s.mesh) return {};
  const SkinMesh& mesh = *s.mesh;
  if (mesh.vertices.size() < 3 || mesh.vertices.size() > 2048 || mesh.triangles.empty() ||
      mesh.triangles.size() > 12'288 || mesh.triangles.size() % 3 != 0)
    return fail("Mesh exceeds topology limits");
  for (const SkinVertex& v : mesh.vertices) {
    bool ok = unit(v.uv[0]) && unit(v.uv[1]);
    float sum = 0;
    // The loop ends at the first bad influence, leaving the sum incomplete; that is harmless
    // because ok is already false then.
    for (std::size_t k = 0; ok && k < 4; ++k) {
      ok = v.bones[k] < s.bones.size() && std::isfinite(v.weights[k]) && v.weights[k] >= 0.0f;
      sum += v.weights[k];
    }
    if (!ok || !(std::fabs(sum - 1.0f) <= 0.001f))
      return fail("Mesh UVs, bone indices or normalized weights are invalid");
  }
  for (std::uint32_t index : mesh.triangles)
    if (index >= mesh.vertices.size()) return fail("Mesh triangle index outside vertices");
  return {};
}

// Goes through the bones in order, so a parent's matrix and total angle are ready before its
// children need them. A parent index that is not smaller than the bone's own is treated as no
// parent.
std::vector<BoneMatrix> pose(const Skeleton& s, Time t) {
  const std::int64_t at = time::saturating_add(t.us, s.time_offset.us);
  const float k = s.aspect;
  std::vector<BoneMatrix> out;
  std::vector<float> world(s.bones.size(), 0.0f);
  out.reserve(s.bones.size());
  for (std::size_t i = 0; i < s.bones.size(); ++i) {
    const Bone& bone = s.bones[i];
    const bool parented = bone.parent && *bone.parent < i;
    const std::array<float, 2> joint =
        parented ? moved_point(out[*bone.parent], bone.from) : bone.from;
    // Angles add up along the chain, so a child's angle is relative to its parent.
    world[i] = own_angle(bone, at) + (parented ? world[*bone.parent] : 0.0f);
    const float theta = world[i] * 0.017453292f;
    const float sn = std::sin(theta);
    const float cs = std::cos(theta);
    BoneMatrix m;
    // The aspect in b and c makes this a true rotation on screen. At aspect 2 and 90°, a step of
    // 0.1 in x becomes 0.2 in y, which is the same length.
    m.a = cs;
    m.b = k * sn;
    m.c = -sn / k;
    m.d = cs;
    // The shift is chosen so that the bone's rest joint lands exactly on the moved joint.
    m.e = joint[0] - bone.from[0] * m.a - bone.from[1] * m.c;
    m.f = joint[1] - bone.from[0] * m.b - bone.from[1] * m.d;
    out.push_back(m);
  }
  return out;
}

// Solves for the end bone and its parent with the law of cosines. The skeleton is left unchanged;
// the angles are returned in degrees, relative to the rest pose, for the caller to store.
std::expected<IkSolution, CoreError> solve_ik(const Skeleton& s, std::size_t end, float tx,
                                              float ty, Time t, float bend) {
  if (end >= s.bones.size()) return fail("No IK end bone");
  const Bone& e = s.bones[end];
  if (!e.parent || *e.parent >= end) return fail("IK needs a two-bone chain");
  if (!std::isfinite(tx) || !std::isfinite(ty) || std::fabs(tx) > 100.0f ||
      std::fabs(ty) > 100.0f || !std::isfinite(bend))
    return fail("IK target must be finite local coordinates");
  const std::size_t parent = *e.parent;
  const Bone& p = s.bones[parent];
  const float k = s.aspect;
  // The two bones are solved as one hinged arm, which holds only if the parent ends where the end
  // bone starts.
  if (std::hypot((p.to[0] - e.from[0]) * k, p.to[1] - e.from[1]) > 0.001f)
    return fail("IK bones must share a rest joint");

  std::array<float, 2> target{tx, ty};
  // The bone above the pair has already moved the arm, so the target is taken back through that
  // bone's matrix into rest space. The determinant is cos² + sin², so about 1.
  if (p.parent && *p.parent < parent) {
    const BoneMatrix m = pose(s, t)[*p.parent];
    const float x = target[0] - m.e;
    const float y = target[1] - m.f;
    const float det = m.a * m.d - m.b * m.c;
    target = {(m.d * x - m.c * y) / det, (-m.b * x + m.a * y) / det};
  }

  const float l1 = rest_length(p, k);
  const float l2 = rest_length(e, k);
  const float dx = (target[0] - p.from[0]) * k;
  const float dy = target[1] - p.from[1];
  // Limits the distance to what the arm can span. A target too far away gives a straight arm
  // pointing at it. The nested maximum keeps the upper bound from falling below the lower one, as
  // std::clamp requires.
  const float reach = std::clamp(std::hypot(dx, dy), std::max(std::fabs(l1 - l2), 0.000001f),
                                 std::max(l1 + l2, std::max(std::fabs(l1 - l2), 0.000001f)));
  // Zero means a straight arm. Lengths 0.3 and 0.4 with a reach of 0.5 give (0.25 − 0.09 − 0.16) /
  // 0.24 = 0, so an elbow of 90°. The sign of bend picks between the two mirrored solutions.
  float elbow =
      std::acos(std::clamp((reach * reach - l1 * l1 - l2 * l2) / (2.0f * l1 * l2), -1.0f, 1.0f));
  if (bend < 0) elbow = -elbow;
  const float shoulder =
      std::atan2(dy, dx) - std::atan2(l2 * std::sin(elbow), l2 * std::cos(elbow) + l1);
  const float r1 = std::atan2(p.to[1] - p.from[1], (p.to[0] - p.from[0]) * k);
  const float r2 = std::atan2(e.to[1] - e.from[1], (e.to[0] - e.from[0]) * k);
  IkSolution out;
  out.parent = static_cast<std::uint16_t>(parent);
  out.parent_angle = (shoulder - r1) * 57.29578f;
  out.end = static_cast<std::uint16_t>(end);
  // pose adds the parent's angle to the child's, so it is taken off here: a total turn of 100°
  // under a parent at 30° is stored as 70°.
  out.end_angle = (elbow + shoulder - r2) * 57.29578f - out.parent_angle;
  return out;
}

// Covers the unit square with a grid and ties each vertex to its nearest bones, up to four. On
// failure the existing mesh stays. The largest grid has 33 × 33 = 1089 vertices and 6144 indices,
// within the limits in check.
std::expected<void, CoreError> bind_grid(Skeleton& s, std::uint32_t columns, std::uint32_t rows) {
  if (columns < 2 || columns > 32 || rows < 2 || rows > 32 || s.bones.empty())
    return fail("Mesh rows/columns must be 2–32; create bones first");
  const float k = s.aspect;
  SkinMesh mesh;
  for (std::uint32_t j = 0; j <= rows; ++j)
    for (std::uint32_t i = 0; i <= columns; ++i) {
      const float x = static_cast<float>(i) / static_cast<float>(columns);
      const float y = static_cast<float>(j) / static_cast<float>(rows);
      std::vector<std::pair<float, std::uint16_t>> near;
      for (std::size_t b = 0; b < s.bones.size(); ++b) {
        const Bone& bone = s.bones[b];
        const float h = (x - bone.from[0]) * k;
        const float m = (bone.to[0] - bone.from[0]) * k;
        const float n = bone.to[1] - bone.from[1];
        // Position of the closest point along the bone, held to 0–1 so that distance is measured
        // to the segment and not to its endless line. The small floor avoids dividing by zero.
        const float u = std::clamp(
            ((y - bone.from[1]) * n + h * m) / std::max(m * m + n * n, 1e-8f), 0.0f, 1.0f);
        near.emplace_back(std::hypot(h - m * u, (y - bone.from[1]) - n * u),
                          static_cast<std::uint16_t>(b));
      }
      // A stable sort lets the bone with the lower index win a tie, so the binding is repeatable.
      std::stable_sort(near.begin(), near.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      SkinVertex v;
      v.uv = {x, y};
      float total = 0;
      const std::size_t taken = std::min<std::size_t>(4, near.size());
      for (std::size_t q = 0; q < taken; ++q) {
        v.bones[q] = near[q].second;
        // The added constant keeps the weight finite on the bone itself. Distances 0 and 0.05 give
        // 400 and 200, which become 2/3 and 1/3 once divided by the total.
        v.weights[q] = 1.0f / (near[q].first * near[q].first + 0.0025f);
        total += v.weights[q];
      }
      for (std::size_t q = 0; q < taken; ++q) v.weights[q] /= total;
      mesh.vertices.push_back(v);
    }
  for (std::uint32_t j = 0; j < rows; ++j)
    for (std::uint32_t i = 0; i < columns; ++i) {
      const std::uint32_t v = j * (columns + 1) + i;
      // Two triangles per cell, sharing a diagonal and wound the same way. With 2 columns the
      // first cell gives 0, 1, 3 and 3, 1, 4.
      mesh.triangles.insert(mesh.triangles.end(),
                            {v, v + 1, v + columns + 1, v + columns + 1, v + 1, v + columns + 2});
    }
  s.mesh = std::move(mesh);
  return {};
}

}  // namespace qm_core::model::skeleton
