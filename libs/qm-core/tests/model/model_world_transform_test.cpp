// World transforms through groups and parents, checked against boxes worked out by hand: each
// expected value below is written from the geometry (a turn about a pivot, a move, a scale),
// not from the code's own numbers.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/world_placement.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/world_transform.hpp"

namespace {

using namespace qm_core;
using namespace qm_core::model;
using animation::AnimProp;
using clip::AnimatedTransform;
using clip::Clip;
using clip::GroupMotion;

constexpr float kA = 16.0f / 9.0f;
constexpr double kRad = 3.14159265358979323846 / 180.0;

GroupId gid(std::string_view text) { return *GroupId::parse(text); }
const GroupId kOuter = gid("6f1c2d3e-4a5b-4c6d-8e7f-101112131415");
const GroupId kInner = gid("7a2b3c4d-5e6f-4a1b-9c2d-202122232425");

Clip box(float x, float y, float w, float h, Time start = Time{0}) {
  Clip c = Clip::make(clip::ClipKind::Shape, clip::TrackKind::Shapes, start, Time{4'000'000});
  c.transform.x = x;
  c.transform.y = y;
  c.transform.width = w;
  c.transform.height = h;
  return c;
}

void join(Clip& c, const GroupId& outer, const GroupId* inner = nullptr) {
  clip::ClipGroup g;
  g.id = outer;
  g.name = "Group";
  if (inner) g.parts.push_back(clip::GroupPart{.id = *inner, .name = "Part"});
  c.group = g;
}

animation::Keyframe key(AnimProp p, std::int64_t us, float v) {
  animation::Keyframe k;
  k.property = p;
  k.time = Time{us};
  k.value = v;
  k.easing = animation::Easing(animation::easing::Linear{});
  return k;
}

project::Project with(std::vector<Clip> clips) {
  project::Project p = project::new_project("World");
  p.timeline.clips = std::move(clips);
  return p;
}

// Centre of the box in canvas shares.
std::array<double, 2> centre(const AnimatedTransform& t) {
  return {double(t.x) + double(t.width) / 2, double(t.y) + double(t.height) / 2};
}

// Where a point in canvas shares goes when turned by `deg` (clockwise on screen) and scaled by
// `s` about `pivot`, worked out in square pixels (x times the aspect) and back.
std::array<double, 2> turned(std::array<double, 2> p, std::array<double, 2> pivot, double deg,
                             double s = 1) {
  const double dx = (p[0] - pivot[0]) * kA, dy = p[1] - pivot[1];
  const double c = std::cos(deg * kRad), n = std::sin(deg * kRad);
  return {pivot[0] + s * (c * dx - n * dy) / kA, pivot[1] + s * (n * dx + c * dy)};
}

TEST(WorldTransform, AProjectWithoutGroupsParentsOrPivotsIsDrawnAsItIs) {
  project::Project p = with({box(0.1f, 0.1f, 0.2f, 0.2f)});
  p.timeline.clips[0].transform.rotation = 30;
  EXPECT_FALSE(project::with_world_transforms(p).has_value());
  const auto own = clip::transform_at(p.timeline.clips[0], Time{500'000});
  EXPECT_EQ(project::world_transform_at(p, p.timeline.clips[0], Time{500'000}), own);
  // A group record at rest moves nothing either, but the pass runs for it.
  GroupMotion rest;
  rest.group = kOuter;
  join(p.timeline.clips[0], kOuter);
  p.timeline.clips[0].group_motions.push_back(rest);
  EXPECT_TRUE(project::with_world_transforms(p).has_value());
  EXPECT_EQ(project::world_transform_at(p, p.timeline.clips[0], Time{500'000}), own);
}

TEST(WorldTransform, GroupMotionsMoveTurnScaleAndFadeAboutTheMembersMiddle) {
  // Two members: boxes (0.1, 0.1)–(0.3, 0.3) and (0.5, 0.3)–(0.7, 0.5); their middle, the
  // pivot without an explicit one, is (0.4, 0.3), not the canvas centre.
  struct Case {
    std::string name;
    GroupMotion motion;
    std::array<double, 2> first_centre;  // of the first member
    double rotation;
    double scale;
    double opacity;
  };
  auto motion = [](auto set) {
    GroupMotion m;
    m.group = kOuter;
    set(m);
    return m;
  };
  const std::array<double, 2> c0{0.2, 0.2}, pivot{0.4, 0.3};
  const Case cases[] = {
      {"moved a quarter across", motion([](GroupMotion& m) { m.x = 0.25f; }), {0.45, 0.2}, 0, 1, 1},
      {"turned 90 about the members' middle", motion([](GroupMotion& m) { m.rotation = 90; }),
       turned(c0, pivot, 90), 90, 1, 1},
      {"doubled about the members' middle",
       motion([](GroupMotion& m) { m.scale = 2; }),
       {0.0, 0.1},
       0,
       2,
       1},
      {"turned about an explicit pivot", motion([](GroupMotion& m) {
         m.rotation = -45;
         m.pivot = std::array<float, 2>{0.5f, 0.5f};
       }),
       turned(c0, {0.5, 0.5}, -45), -45, 1, 1},
      {"a negative scale counts as 0", motion([](GroupMotion& m) { m.scale = -1; }), pivot, 0, 0,
       1},
      {"opacity keyed above 1 counts as 1",
       motion([](GroupMotion& m) { m.keyframes = {key(AnimProp::Opacity, 0, 1.5f)}; }), c0, 0, 1,
       1},
      {"opacity keyed below 0 counts as 0",
       motion([](GroupMotion& m) { m.keyframes = {key(AnimProp::Opacity, 0, -0.5f)}; }), c0, 0, 1,
       0},
      {"half faded", motion([](GroupMotion& m) { m.opacity = 0.5f; }), c0, 0, 1, 0.5},
      {"keys half way: x from 0 to 0.2 over a second, read at 0.5 s after the group starts",
       motion([](GroupMotion& m) {
         m.keyframes = {key(AnimProp::X, 0, 0), key(AnimProp::X, 1'000'000, 0.2f)};
       }),
       {0.3, 0.2},
       0,
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The group starts at 1 s (its earliest member); the frame is at 1.5 s.
    Clip a = box(0.1f, 0.1f, 0.2f, 0.2f, Time{1'000'000});
    Clip b = box(0.5f, 0.3f, 0.2f, 0.2f, Time{1'200'000});
    for (Clip* m : {&a, &b}) {
      join(*m, kOuter);
      m->group_motions = {c.motion};
    }
    const project::Project p = with({a, b});
    const auto w = project::world_transform_at(p, p.timeline.clips[0], Time{1'500'000});
    EXPECT_NEAR(centre(w)[0], c.first_centre[0], 1e-5);
    EXPECT_NEAR(centre(w)[1], c.first_centre[1], 1e-5);
    EXPECT_NEAR(w.width, 0.2, 1e-6);
    EXPECT_NEAR(w.height, 0.2, 1e-6);
    EXPECT_NEAR(w.rotation, c.rotation, 1e-4);
    EXPECT_NEAR(w.scale, c.scale, 1e-5);
    EXPECT_NEAR(w.opacity, c.opacity, 1e-6);
  }
}

TEST(WorldTransform, AnOuterGroupCarriesItsInnerGroupsMotion) {
  // Inner group: the first clip alone, doubled about its own middle (0.2, 0.2). Outer group:
  // both clips, turned 90 about their middle (0.4, 0.3). The inner scale applies first.
  Clip a = box(0.1f, 0.1f, 0.2f, 0.2f);
  Clip b = box(0.5f, 0.3f, 0.2f, 0.2f);
  join(a, kOuter, &kInner);
  join(b, kOuter);
  GroupMotion outer, inner;
  outer.group = kOuter;
  outer.rotation = 90;
  inner.group = kInner;
  inner.scale = 2;
  inner.x = 0.1f;
  a.group_motions = {outer, inner};
  b.group_motions = {outer};
  const project::Project p = with({a, b});
  const auto wa = project::world_transform_at(p, p.timeline.clips[0], Time{0});
  const auto want = turned({0.3, 0.2}, {0.4, 0.3}, 90);  // moved by the inner group, then turned
  EXPECT_NEAR(centre(wa)[0], want[0], 1e-5);
  EXPECT_NEAR(centre(wa)[1], want[1], 1e-5);
  EXPECT_NEAR(wa.scale, 2, 1e-5);
  EXPECT_NEAR(wa.rotation, 90, 1e-4);
  const auto wb = project::world_transform_at(p, p.timeline.clips[1], Time{0});
  const auto want_b = turned({0.6, 0.4}, {0.4, 0.3}, 90);
  EXPECT_NEAR(centre(wb)[0], want_b[0], 1e-5);
  EXPECT_NEAR(centre(wb)[1], want_b[1], 1e-5);
  EXPECT_NEAR(wb.scale, 1, 1e-5);
}

TEST(WorldTransform, AChildFollowsItsParentsMovesFromWhereTheParentRests) {
  // The parent rests at (0.4, 0.4)–(0.6, 0.6) and is keyed to move 0.2 across and turn 90 over
  // two seconds; the child rests at (0.1, 0.1)–(0.2, 0.2), turned 10 degrees of its own.
  Clip parent = box(0.4f, 0.4f, 0.2f, 0.2f);
  parent.keyframes = {key(AnimProp::X, 0, 0.4f), key(AnimProp::X, 2'000'000, 0.6f),
                      key(AnimProp::Rotation, 0, 0), key(AnimProp::Rotation, 2'000'000, 90)};
  Clip child = box(0.1f, 0.1f, 0.1f, 0.1f);
  child.transform.rotation = 10;
  child.parent = parent.id;
  const project::Project p = with({parent, child});
  struct Case {
    std::int64_t at;
    double dx;
    double turn;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1'000'000, 0.1, 45}, Case{2'000'000, 0.2, 90}}) {
    SCOPED_TRACE(c.at);
    const auto w = project::world_transform_at(p, p.timeline.clips[1], Time{c.at});
    // Moved with the parent's centre, then turned about it.
    const auto want = turned({0.15 + c.dx, 0.15}, {0.5 + c.dx, 0.5}, c.turn);
    EXPECT_NEAR(centre(w)[0], want[0], 1e-5);
    EXPECT_NEAR(centre(w)[1], want[1], 1e-5);
    EXPECT_NEAR(w.rotation, 10 + c.turn, 1e-3);
    EXPECT_NEAR(w.scale, 1, 1e-5);
  }
}

TEST(WorldTransform, ParentsCountAtTheRootOfTheChainAndLoopsEnd) {
  GroupMotion moved;
  moved.group = kOuter;
  moved.y = 0.3f;
  moved.opacity = 0.5f;

  // A child in a moving group that follows a still parent keeps its place but takes its
  // group's opacity; without the parent it moves with the group.
  Clip parent = box(0.6f, 0.6f, 0.2f, 0.2f);
  Clip child = box(0.1f, 0.1f, 0.2f, 0.2f);
  join(child, kOuter);
  child.group_motions = {moved};
  child.parent = parent.id;
  {
    const project::Project p = with({parent, child});
    const auto w = project::world_transform_at(p, p.timeline.clips[1], Time{0});
    EXPECT_NEAR(centre(w)[1], 0.2, 1e-5);
    EXPECT_NEAR(w.opacity, 0.5, 1e-6);
  }
  child.parent.reset();
  {
    const project::Project p = with({parent, child});
    const auto w = project::world_transform_at(p, p.timeline.clips[1], Time{0});
    EXPECT_NEAR(centre(w)[1], 0.5, 1e-5);
  }
  // A child follows its parent's groups: the parent moves with the group, the child with it.
  Clip grouped_parent = parent;
  join(grouped_parent, kOuter);
  grouped_parent.group_motions = {moved};
  Clip plain_child = box(0.1f, 0.1f, 0.2f, 0.2f);
  plain_child.parent = grouped_parent.id;
  {
    const project::Project p = with({grouped_parent, plain_child});
    const auto w = project::world_transform_at(p, p.timeline.clips[1], Time{0});
    EXPECT_NEAR(centre(w)[1], 0.5, 1e-5);
    EXPECT_NEAR(w.opacity, 1, 1e-6);  // the parent's opacity is not handed down
  }
  // A loop of parents (each follows the other) ends after 32 levels with finite numbers.
  Clip x = box(0.1f, 0.1f, 0.2f, 0.2f), y = box(0.5f, 0.5f, 0.2f, 0.2f);
  x.parent = y.id;
  y.parent = x.id;
  y.keyframes = {key(AnimProp::X, 0, 0.5f), key(AnimProp::X, 1'000'000, 0.7f)};
  const project::Project p = with({x, y});
  const auto w = project::world_transform_at(p, p.timeline.clips[0], Time{1'000'000});
  EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.rotation));
  // A parent that names no clip leaves the clip where it is.
  Clip orphan = box(0.1f, 0.1f, 0.2f, 0.2f);
  orphan.parent = parent.id;
  const project::Project alone = with({orphan});
  EXPECT_NEAR(centre(project::world_transform_at(alone, alone.timeline.clips[0], Time{0}))[0], 0.2,
              1e-6);
}

TEST(WorldTransform, AClipTurnsAboutItsOwnPivot) {
  // Turned 90 about its top-left corner, the box's centre swings from (0.2, 0.2) round
  // (0.1, 0.1).
  Clip c = box(0.1f, 0.1f, 0.2f, 0.2f);
  c.transform.rotation = 90;
  c.pivot = std::array<float, 2>{0, 0};
  const project::Project p = with({c});
  ASSERT_TRUE(project::with_world_transforms(p).has_value());
  const auto w = project::world_transform_at(p, p.timeline.clips[0], Time{0});
  const auto want = turned({0.2, 0.2}, {0.1, 0.1}, 90);
  EXPECT_NEAR(centre(w)[0], want[0], 1e-5);
  EXPECT_NEAR(centre(w)[1], want[1], 1e-5);
  EXPECT_NEAR(w.rotation, 90, 1e-4);
}

TEST(WorldTransform, AGroupTurnedInDepthSwingsItsMembersRoundThePivot) {
  // Two members side by side at the same depth; the group turns 90 degrees round the vertical
  // axis about their middle (0.5, 0.5): the left one comes to the middle, nearer by its offset
  // (x offset −0.2 shares = −0.2·A canvas heights), and faces sideways.
  Clip a = box(0.2f, 0.4f, 0.2f, 0.2f);
  Clip b = box(0.6f, 0.4f, 0.2f, 0.2f);
  GroupMotion m;
  m.group = kOuter;
  m.rotate_y = 90;
  m.z = 100;
  for (Clip* c : {&a, &b}) {
    join(*c, kOuter);
    c->group_motions = {m};
  }
  const project::Project p = with({a, b});
  const auto w = project::world_transform_at(p, p.timeline.clips[0], Time{0});
  EXPECT_NEAR(centre(w)[0], 0.5, 1e-5);
  EXPECT_NEAR(centre(w)[1], 0.5, 1e-5);
  // R_y(90) takes the offset (dx, 0, 0) to (0, 0, −dx): dx = −0.2·A, so z = +0.2·A heights.
  EXPECT_NEAR(w.z, 0.2 * kA * 1080 + 100, 1e-2);
  EXPECT_NEAR(w.rotate_y, 90, 1e-3);
  EXPECT_NEAR(w.rotate_x, 0, 1e-3);
  const auto wb = project::world_transform_at(p, p.timeline.clips[1], Time{0});
  EXPECT_NEAR(wb.z, -0.2 * kA * 1080 + 100, 1e-2);
}

TEST(WorldTransform, ThePlacementMakesEveryTransformReadAWorldOne) {
  Clip a = box(0.1f, 0.1f, 0.2f, 0.2f);
  GroupMotion m;
  m.group = kOuter;
  m.keyframes = {key(AnimProp::X, 0, 0), key(AnimProp::X, 1'000'000, 0.5f)};
  join(a, kOuter);
  a.group_motions = {m};
  const project::Project p = with({a});
  const Clip& c = p.timeline.clips[0];
  const auto world = project::with_world_transforms(p);
  ASSERT_TRUE(world.has_value());
  EXPECT_NEAR(clip::transform_at(c, Time{500'000}).x, 0.1, 1e-6);
  {
    const clip::WorldPlacementScope scope(&*world);
    // Any time asked, not only one frame's: 0.25 and 0.5 s.
    EXPECT_NEAR(clip::transform_at(c, Time{500'000}).x, 0.35, 1e-5);
    EXPECT_NEAR(clip::transform_at(c, Time{1'000'000}).x, 0.6, 1e-5);
    EXPECT_NEAR(clip::own_transform_at(c, Time{1'000'000}).x, 0.1, 1e-6);
    // An inner scope keeps the outer placement.
    Clip turned_clip = box(0.5f, 0.5f, 0.1f, 0.1f);
    turned_clip.pivot = std::array<float, 2>{0, 0};
    const project::Project q = with({turned_clip});
    const auto other = project::with_world_transforms(q);
    ASSERT_TRUE(other.has_value());
    const clip::WorldPlacementScope inner(&*other);
    EXPECT_EQ(clip::world_placement(), &*world);
    EXPECT_NEAR(clip::transform_at(c, Time{500'000}).x, 0.35, 1e-5);
  }
  EXPECT_EQ(clip::world_placement(), nullptr);
  EXPECT_NEAR(clip::transform_at(c, Time{500'000}).x, 0.1, 1e-6);
}

}  // namespace
