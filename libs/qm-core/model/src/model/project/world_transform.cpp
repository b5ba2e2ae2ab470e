/*
 * Works out where a clip ends up on the canvas once its own pose, its pivot, its parents and the
 * motions of its groups are combined. GroupMotionTable::build first gathers one entry per moving
 * group; world_from then composes planar maps through parent_matrix, reads position, scale and
 * rotation back out of the result, and adds depth and 3-D turns. Maps work in units of canvas
 * height, so x is multiplied by the aspect on the way in and divided by it on the way out. The
 * table and the later calls must use the same aspect.
 */
#include "qm/core/model/project/world_transform.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/model/clip/turns.hpp"

namespace qm_core::model::project {

namespace {

using animation::AnimProp;
using clip::AnimatedTransform;
using clip::Clip;
using namespace clip::turns;

constexpr double kRad = 3.14159265358979323846 / 180.0;

// A pivot alone makes a motion count as not at rest, as does any keyframe, even one that holds the
// resting value.
bool at_rest(const clip::GroupMotion& m) {
  return m.keyframes.empty() && !m.pivot && m.x == 0 && m.y == 0 && m.scale == 1 &&
         m.rotation == 0 && m.opacity == 1 && m.rotate_x == 0 && m.rotate_y == 0 && m.z == 0;
}

// Scales and turns about the group's pivot, then shifts. The pivot already includes the aspect,
// but v.x is a share of the width and still needs it.
Affine2 motion_map(const GroupMotionEntry& e, const MotionValues& v, float aspect) {
  const double s = v.scale > 0 ? double(v.scale) : 0.0;  // NaN and below 0 vanish
  return Affine2::about(e.pivot, s, v.rotation, {double(v.x) * aspect, double(v.y)});
}

const Clip* clip_by_id(const Project& project, const ClipId& id) {
  for (const Clip& c : project.timeline.clips)
    if (c.id == id) return &c;
  return nullptr;
}

// Composes the clip's placement with whatever carries it. For a parented clip the result is
// carried ∘ resting⁻¹ ∘ own, so the child takes on the parent's change from its stored transform
// and not its absolute place. If the parent's centre is stored at x 0.5 and now sits at 0.7, the
// child shifts by 0.2 of the width.
Affine2 chain(const Project& project, const Clip& clip, const AnimatedTransform& pose, Time at,
              const GroupMotionTable& table, float aspect, std::size_t depth) {
  const Affine2 own = own_placement(pose, clip.pivot, aspect);
  // The depth limit also ends the recursion when parent links form a loop.
  if (depth < most_parents_above && clip.parent)
    if (const Clip* parent = clip_by_id(project, *clip.parent)) {
      // The parent's own parents and groups are already inside this map, which is why the clip's
      // own groups are not applied on this path.
      const Affine2 carried = chain(project, *parent, clip::own_transform_at(*parent, at), at,
                                    table, aspect, depth + 1);
      const Affine2 resting =
          own_placement(AnimatedTransform::from(parent->transform), parent->pivot, aspect);
      // A parent stored with a scale of about zero has no inverse, so there is no change to
      // measure and the clip keeps its own placement.
      if (const auto back = resting.inverse()) return carried.after(back->after(own));
      return own;
    }
  // Reached when the clip has no parent, when the parent id matches no clip, or when the depth
  // limit is hit.
  return group_matrix(clip, at, table, aspect).map.after(own);
}

}  // namespace

float canvas_aspect(const Project& project) {
  const auto [w, h] = project.aspect.sides();
  // A zero side would give a zero or infinite aspect, and later code divides by it.
  if (w == 0 || h == 0) return 16.0f / 9.0f;
  return float(w) / float(h);
}

// Maps q to R(q − p) + p + move, where R turns and scales. With no move, p stays where it is.
Affine2 Affine2::about(std::array<double, 2> p, double scale, double degrees,
                       std::array<double, 2> move) {
  const double cs = std::cos(degrees * kRad) * scale, sn = std::sin(degrees * kRad) * scale;
  Affine2 m;
  m.a = cs;
  m.b = -sn;
  m.c = sn;
  m.d = cs;
  m.tx = p[0] - (cs * p[0] - sn * p[1]) + move[0];
  m.ty = p[1] - (sn * p[0] + cs * p[1]) + move[1];
  // The angle is kept beside the matrix because a matrix cannot tell 370° from 10°. Composing adds
  // the angles, so 350° and 20° give 370°.
  m.turn = degrees;
  return m;
}

std::array<double, 2> Affine2::apply(std::array<double, 2> p) const {
  return {a * p[0] + b * p[1] + tx, c * p[0] + d * p[1] + ty};
}

// Applies f first and then this map, so the order of the operands matters.
Affine2 Affine2::after(const Affine2& f) const {
  Affine2 r;
  r.a = a * f.a + b * f.c;
  r.b = a * f.b + b * f.d;
  r.c = c * f.a + d * f.c;
  r.d = c * f.b + d * f.d;
  r.tx = a * f.tx + b * f.ty + tx;
  r.ty = c * f.tx + d * f.ty + ty;
  r.turn = turn + f.turn;
  return r;
}

std::optional<Affine2> Affine2::inverse() const {
  const double q = det();
  // Written as a negated comparison so that a NaN determinant is refused too. For a turn with
  // scale s the determinant is s², so scales below roughly 0.00003 have no inverse.
  if (!(std::fabs(q) >= 1e-9) || !std::isfinite(q)) return std::nullopt;
  Affine2 r;
  r.a = d / q;
  r.b = -b / q;
  r.c = -c / q;
  r.d = a / q;
  r.tx = -(r.a * tx + r.b * ty);
  r.ty = -(r.c * tx + r.d * ty);
  r.turn = -turn;
  return r;
}

// The time is counted from the group's start, not from the start of the timeline. Each property is
// looked up among the keyframes with the record's own value passed along.
MotionValues motion_values_at(const clip::GroupMotion& m, Time since) {
  auto at = [&](AnimProp p, float own) {
    return clip::keyed_value_at(m.keyframes, p, since, own).value;
  };
  MotionValues v;
  v.x = at(AnimProp::X, m.x);
  v.y = at(AnimProp::Y, m.y);
  v.scale = at(AnimProp::Scale, m.scale);
  v.rotation = at(AnimProp::Rotation, m.rotation);
  v.opacity = at(AnimProp::Opacity, m.opacity);
  v.rotate_x = at(AnimProp::RotateX, m.rotate_x);
  v.rotate_y = at(AnimProp::RotateY, m.rotate_y);
  v.z = at(AnimProp::Z, m.z);
  return v;
}

// Makes one entry per group, with the group's start, pivot and depth measured from the stored
// transforms of its members. Animation, scale and rotation of the members do not enter the box.
GroupMotionTable GroupMotionTable::build(const Project& project, float aspect) {
  GroupMotionTable table;
  const auto& clips = project.timeline.clips;
  for (const Clip& c : clips)
    for (const clip::GroupMotion& m : c.group_motions) {
      // The first motion that is not at rest wins for a group. Later records for the same group
      // are dropped because find already sees the entry just added.
      if (at_rest(m) || table.find(m.group)) continue;
      GroupMotionEntry e;
      e.motion = m;
      e.group = m.group;
      double x0 = std::numeric_limits<double>::infinity(), y0 = x0, z0 = x0;
      double x1 = -x0, y1 = -x0, z1 = -x0;
      std::int64_t start = std::numeric_limits<std::int64_t>::max();
      // Grows a box around the members and takes the earliest start. Members spanning x 0.1–0.3
      // and 0.5–0.8 give a box of 0.1–0.8 with its centre at 0.45, which becomes a pivot x of 0.9
      // at aspect 2.
      for (const Clip& member : clips) {
        if (!member.group || !member.group->contains(m.group)) continue;
        start = std::min(start, member.start.us);
        const auto& t = member.transform;
        x0 = std::min(x0, double(t.x));
        y0 = std::min(y0, double(t.y));
        x1 = std::max(x1, double(t.x) + double(t.width));
        y1 = std::max(y1, double(t.y) + double(t.height));
        z0 = std::min(z0, double(t.z));
        z1 = std::max(z1, double(t.z));
      }
      // The start still has its initial value, so no member was found and the box is still
      // infinite. The canvas centre stands in for it.
      if (start == std::numeric_limits<std::int64_t>::max()) {
        // Motion records on clips outside the group: nothing rests in it to measure.
        start = c.start.us;
        x0 = x1 = 0.5;
        y0 = y1 = 0.5;
        z0 = z1 = 0;
      }
      e.start = Time{start};
      if (m.pivot)
        e.pivot = {double((*m.pivot)[0]) * aspect, double((*m.pivot)[1])};
      else
        e.pivot = {(x0 + x1) / 2 * aspect, (y0 + y1) / 2};
      e.depth = (z0 + z1) / 2 / 1080.0;
      table.entries_.push_back(std::move(e));
    }
  return table;
}

// The pointer refers into the table's own storage, so it must not outlive the table.
const GroupMotionEntry* GroupMotionTable::find(const GroupId& group) const {
  for (const GroupMotionEntry& e : entries_)
    if (e.group == group) return &e;
  return nullptr;
}

// Composes the motions of the clip's groups at one time and multiplies their opacities. With stop
// given, just the ids after it in the path count, and a stop that is not in the path yields the
// default placement.
GroupPlacement group_matrix(const Clip& clip, Time at, const GroupMotionTable& table, float aspect,
                            const GroupId* stop) {
  GroupPlacement out;
  if (table.empty()) return out;
  const std::vector<GroupId> ids = clip::group_path_ids(clip);
  std::size_t first = 0;
  if (stop) {
    const auto it = std::find(ids.begin(), ids.end(), *stop);
    if (it == ids.end()) return out;
    first = std::size_t(it - ids.begin()) + 1;
  }
  // Innermost first: each group's motion carries everything inside it.
  for (std::size_t i = ids.size(); i-- > first;) {
    const GroupMotionEntry* e = table.find(ids[i]);
    if (!e) continue;
    const MotionValues v = motion_values_at(e->motion, Time{at.us - e->start.us});
    out.map = motion_map(*e, v, aspect).after(out.map);
    // Clamping each factor keeps an overshooting key from brightening the others; two groups at
    // 0.5 give 0.25. NaN is handled apart because std::clamp would let it through.
    out.opacity *= std::isnan(v.opacity) ? 0.0f : std::clamp(v.opacity, 0.0f, 1.0f);
  }
  return out;
}

// The motion of this one group alone, without the groups around it; a group with no entry gives
// the default map.
Affine2 group_motion_map(const GroupMotionTable& table, const GroupId& group, Time at,
                         float aspect) {
  const GroupMotionEntry* e = table.find(group);
  if (!e) return {};
  return motion_map(*e, motion_values_at(e->motion, Time{at.us - e->start.us}), aspect);
}

Affine2 own_placement(const AnimatedTransform& pose,
                      const std::optional<std::array<float, 2>>& pivot, float aspect) {
  // The pivot is a share of the box, with its centre as the default. A box at x 0.2 and width 0.4
  // then has its pivot at 0.4, or 0.8 after an aspect of 2.
  const std::array<float, 2> share = pivot.value_or(std::array<float, 2>{0.5f, 0.5f});
  const std::array<double, 2> p{(double(pose.x) + double(pose.width) * share[0]) * aspect,
                                double(pose.y) + double(pose.height) * share[1]};
  // About the origin, then placed at the pivot point: from the box's own frame to the canvas.
  return Affine2::about({0, 0}, pose.scale, pose.rotation, p);
}

Affine2 parent_matrix(const Project& project, const Clip& clip, const AnimatedTransform& pose,
                      Time at, const GroupMotionTable& table, float aspect) {
  return chain(project, clip, pose, at, table, aspect, 0);
}

AnimatedTransform world_from(const Project& project, const Clip& clip,
                             const AnimatedTransform& pose, Time at, const GroupMotionTable& table,
                             float aspect) {
  const std::vector<GroupId> ids = clip::group_path_ids(clip);
  const bool moved_by_groups =
      std::ranges::any_of(ids, [&](const GroupId& g) { return table.find(g) != nullptr; });
  // Returning the pose as it came also spares it the rounding of a trip through the matrix.
  if (!moved_by_groups && !clip.parent && !clip.pivot) return pose;
  AnimatedTransform out = pose;
  const Affine2 w = parent_matrix(project, clip, pose, at, table, aspect);
  const double wide = pose.width, high = pose.height;
  // The box's centre in its own frame, where the pivot point is the origin.
  const std::array<float, 2> share = clip.pivot.value_or(std::array<float, 2>{0.5f, 0.5f});
  const auto centre =
      w.apply({wide * (0.5 - double(share[0])) * aspect, high * (0.5 - double(share[1]))});
  out.rotation = float(w.turn);
  // The determinant of the combined map is the square of all scales multiplied, so the root
  // recovers their product: 2 and 0.5 give 1.
  out.scale = float(std::sqrt(std::fabs(w.det())));
  // Width and height stay unscaled in the result, so the corner is found by stepping back half the
  // plain size from the centre.
  out.x = float(centre[0] / aspect - wide / 2);
  out.y = float(centre[1] - high / 2);

  if (moved_by_groups) {
    // Depth and 3-D turns, innermost group first, each on the result of the one before.
    for (std::size_t i = ids.size(); i-- > 0;) {
      const GroupMotionEntry* e = table.find(ids[i]);
      if (!e || !e->motion.is_3d()) continue;
      const MotionValues v = motion_values_at(e->motion, Time{at.us - e->start.us});
      const M3 turn = mul(rot_y(v.rotate_y), rot_x(-double(v.rotate_x)));
      const auto pivot = group_matrix(clip, at, table, aspect, &ids[i]).map.apply(e->pivot);
      const double cx = (double(out.x) + wide / 2) * aspect, cy = double(out.y) + high / 2;
      // All three parts of the offset are in canvas heights; dividing z by 1080 brings it to that
      // unit, and the result is multiplied back below.
      const std::array<double, 3> d{cx - pivot[0], cy - pivot[1],
                                    double(out.z) / 1080.0 - e->depth};
      std::array<double, 3> t{};
      for (int r = 0; r < 3; ++r) t[r] = turn[r][0] * d[0] + turn[r][1] * d[1] + turn[r][2] * d[2];
      out.x = float((pivot[0] + t[0]) / aspect - wide / 2);
      out.y = float(pivot[1] + t[1] - high / 2);
      out.z = float((e->depth + t[2]) * 1080.0 + double(v.z));
      // The group's turn is multiplied onto the orientation so far and split into angles again,
      // since 3-D turns cannot be combined by adding angles.
      const Angles turned =
          angles_of(mul(turn, orientation(out.rotation, out.rotate_x, out.rotate_y)));
      out.rotation = turned.rotation;
      out.rotate_x = turned.rotate_x;
      out.rotate_y = turned.rotate_y;
    }
  }
  if (moved_by_groups) out.opacity = pose.opacity * group_matrix(clip, at, table, aspect).opacity;
  return out;
}

AnimatedTransform world_transform(const Project& project, const Clip& clip, Time at,
                                  const GroupMotionTable& table, float aspect) {
  return world_from(project, clip, clip::own_transform_at(clip, at), at, table, aspect);
}

// Builds the group table anew on each call. To place many clips, build it once and use
// world_transform or WorldTransforms.
AnimatedTransform world_transform_at(const Project& project, const Clip& clip, Time at) {
  const float aspect = canvas_aspect(project);
  return world_transform(project, clip, at, GroupMotionTable::build(project, aspect), aspect);
}

// Keeps a pointer to the project, which must outlive this object. The table is a snapshot, so
// rebuild after changing group motions or the members' starts and boxes.
WorldTransforms::WorldTransforms(const Project& project, float aspect)
    : project_(&project), aspect_(aspect), table_(GroupMotionTable::build(project, aspect)) {}

// Expects the clip's own pose at this time and overwrites it with the world pose.
void WorldTransforms::place(const Clip& clip, Time at, AnimatedTransform& pose) const {
  pose = world_from(*project_, clip, pose, at, table_, aspect_);
}

// Returns nothing when no clip has a parent, a pivot or a group motion, so callers can skip the
// work. Motions at rest still count here.
std::optional<WorldTransforms> with_world_transforms(const Project& project) {
  const bool any = std::ranges::any_of(project.timeline.clips, [](const Clip& c) {
    return c.parent.has_value() || c.pivot.has_value() || !c.group_motions.empty();
  });
  if (!any) return std::nullopt;
  return WorldTransforms(project, canvas_aspect(project));
}

}  // namespace qm_core::model::project
