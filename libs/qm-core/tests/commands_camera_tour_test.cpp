// Ready-made moves of the project camera: the clip each move makes, its keys, and the refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/body.hpp"
#include "commands/clip/camera_split.hpp"
#include "qm/core/commands/clip/camera_move.hpp"
#include "qm/core/commands/command_call.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_camera_tour_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
namespace cm = qm_core::commands::clip::camera_move;
using cm::CameraMove;
using cm::CameraMoveAdd;
using model::animation::AnimProp;
using model::animation::Easing;
using model::animation::Keyframe;
using model::clip::CameraContent;
using qm_core::commands::CommandCall;
using json = nlohmann::json;

// Unwraps a result that must hold exactly one change, the added clip. It uses EXPECT rather than
// ASSERT because gtest's ASSERT macros can't be used in a function that returns a value. On a
// mismatch it records the failure and hands back a blank Clip, so the caller's own checks still
// run.
Clip added(const Result& r) {
  EXPECT_TRUE(r && r->size() == 1) << refusal(r);
  if (!r || r->size() != 1) return Clip{};
  const auto* e = std::get_if<ch::ClipAdded>(&r->front());
  EXPECT_NE(e, nullptr);
  return e ? e->clip : Clip{};
}

// Sets only the move and the start, given in seconds. Duration, group and spacing keep their
// defaults, so tests that need other values set them on the returned copy.
CameraMoveAdd move_args(CameraMove move, double start = 0) {
  CameraMoveAdd a;
  a.move = move;
  a.start = secs(start);
  return a;
}

// Times are microseconds counted from the clip's own start, not from the project's: a camera
// placed at 2 s still has its first key at 0.
Keyframe key(AnimProp p, std::int64_t at, float v, Easing e = Easing{}) {
  return Keyframe{p, Time::from_us(at), v, e, false};
}

TEST(CameraMoveAdd, EachMoveMakesItsCameraAndKeys) {
  // The length a move gets when the caller gives no duration; the arguments built below leave it
  // unset.
  constexpr std::int64_t D = 3000000;
  // Only the z keys of the fly past use linear easing. Its turn keys, and those of the other
  // moves, keep the default.
  const Easing linear{model::animation::easing::Linear{}};
  struct Case {
    CameraMove move;
    const char* label;
    std::optional<float> lens;
    bool sort_by_depth;
    // Compared as a whole vector, so the order matters too: keys are grouped by property, start
    // before end.
    std::vector<Keyframe> keys;
  };
  const Case cases[] = {
      {CameraMove::push_in,
       "Push in",
       std::nullopt,
       false,
       {key(AnimProp::Z, 0, 0), key(AnimProp::Z, D, 320)}},
      {CameraMove::orbit,
       "Orbit",
       35.0f,
       true,
       {key(AnimProp::RotateY, 0, -22), key(AnimProp::RotateY, D, 22),
        key(AnimProp::RotateX, 0, -6), key(AnimProp::RotateX, D, -6)}},
      {CameraMove::drift,
       "Drift",
       std::nullopt,
       false,
       {key(AnimProp::RotateY, 0, 5), key(AnimProp::RotateY, D, -5), key(AnimProp::X, 0, -0.015f),
        key(AnimProp::X, D, 0.015f), key(AnimProp::Z, 0, 0), key(AnimProp::Z, D, 80)}},
      {CameraMove::fly_past,
       "Fly past",
       28.0f,
       true,
       {key(AnimProp::Z, 0, -700, linear), key(AnimProp::Z, D, 900, linear),
        key(AnimProp::RotateY, 0, 14), key(AnimProp::RotateY, D, -14)}},
  };
  const Project p = project({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Clip got = added(cm::run(p, move_args(c.move, 2)));
    EXPECT_EQ(got.kind, ClipKind::Effect);
    EXPECT_EQ(got.track, TrackKind::Effects);
    EXPECT_EQ(got.start, secs(2));
    EXPECT_EQ(got.duration, Time::from_us(D));
    EXPECT_EQ(got.lane_index, 0);
    EXPECT_EQ(got.label, c.label);
    // The camera's motion lives entirely in its keys, so the clip's own transform stays at the
    // default.
    EXPECT_EQ(got.transform, model::clip::Transform{});
    CameraContent want;
    want.lens = c.lens;
    want.sort_by_depth = c.sort_by_depth;
    const auto* cam = got.content ? std::get_if<CameraContent>(&*got.content) : nullptr;
    // A fatal check, because the next line dereferences the pointer. It ends the whole test, so
    // later moves are not tried.
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(*cam, want);
    EXPECT_EQ(got.keyframes, c.keys);
  }
}

TEST(CameraMoveAdd, KeysFollowTheDurationAndPlacementStacks) {
  Project p = project({});
  CameraMoveAdd a = move_args(CameraMove::push_in, 1);
  // A length far from the 3 s default shows that the end key is placed from the given duration.
  a.duration = Time::from_us(7);
  const Clip c = added(cm::run(p, a));
  ASSERT_EQ(c.keyframes.size(), 2u);
  EXPECT_EQ(c.keyframes[1].time, Time::from_us(7));

  // The orbit fills lane 0 from 0 to 3 s. A drift at 1 s overlaps it and goes up to lane 1, while
  // one at 3 s starts just where the orbit ends and fits on lane 0.
  p = applied(p, *cm::run(p, move_args(CameraMove::orbit, 0)));
  EXPECT_EQ(added(cm::run(p, move_args(CameraMove::drift, 1))).lane_index, 1);
  EXPECT_EQ(added(cm::run(p, move_args(CameraMove::drift, 3))).lane_index, 0)
      << "touching is not overlapping";
}

TEST(CameraMoveAdd, Refusals) {
  const Project p = project({});
  const std::string bad_span = "start must be ≥ 0 and duration positive";
  struct Case {
    const char* name;
    CameraMoveAdd args;
    std::string want;
  };
  // Takes raw microseconds instead of seconds, so cases can sit right on the limits, such as -1 or
  // the largest 64-bit value.
  auto with = [](CameraMove m, std::int64_t start, std::int64_t duration) {
    CameraMoveAdd a = move_args(m);
    a.start = Time::from_us(start);
    a.duration = Time::from_us(duration);
    return a;
  };
  const Case cases[] = {
      {"negative duration", with(CameraMove::push_in, 0, -1), bad_span},
      {"negative duration before split's group check", with(CameraMove::split, 0, -1), bad_span},
      {"zero duration", with(CameraMove::orbit, 0, 0), bad_span},
      {"negative start", with(CameraMove::drift, -1, 10), bad_span},
      {"split without a group", with(CameraMove::split, 0, 10),
       "split needs group_id: the group to spread apart"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(cm::run(p, c.args)), c.want);
  }
  // The end passes the 64-bit range: refused, never wrapped.
  CameraMoveAdd far = with(CameraMove::push_in, INT64_MAX - 10, 100);
  EXPECT_FALSE(cm::run(p, far));
  // Start 0 plus the largest duration ends exactly on the 64-bit limit, which is still accepted.
  // Together with the refusal above this pins the limit from both sides.
  far = with(CameraMove::fly_past, 0, INT64_MAX);
  const Clip longest = added(cm::run(p, far));
  ASSERT_EQ(longest.keyframes.size(), 4u);
  EXPECT_EQ(longest.keyframes[1].time, Time::from_us(INT64_MAX));
}

TEST(CameraMoveAdd, CalledAsJson) {
  // Through JSON the start is a whole number of microseconds, the move is given by its enum name,
  // and a left-out duration falls back to 3 s.
  const Project p = project({});
  auto call = CommandCall::from_value(json::parse(
      R"({"command": "camera_move_add", "args": {"move": "fly_past", "start": 500000}})"));
  ASSERT_TRUE(call) << call.error().message;
  const Clip c = added(call->apply(p));
  EXPECT_EQ(c.label, "Fly past");
  EXPECT_EQ(c.start, Time::from_us(500000));
  EXPECT_EQ(c.duration, Time::from_us(3000000));
}

// ---- the split move ----

Clip member(int n, std::uint16_t lane, double start, double length, int group = 7) {
  // Start and length are in seconds. The default group number 7 has to match the one split_args
  // asks for, or the layer would not take part in the split.
  Clip c = clip(n, TrackKind::Images, start, length, ClipKind::Image, lane);
  c.group = model::clip::ClipGroup{};
  c.group->id = gid(group);
  return c;
}

// Sets the box only and leaves z alone. x and y are the box's near corner, not its centre, as the
// placement test at the end works out.
Clip boxed(Clip c, float x, float y, float w, float h) {
  c.transform.x = x, c.transform.y = y, c.transform.width = w, c.transform.height = h;
  return c;
}

// An empty spacing is passed on as it is, so the command applies its own default of 160.
CameraMoveAdd split_args(double start, double duration, std::optional<float> spacing = {}) {
  CameraMoveAdd a = move_args(CameraMove::split, start);
  a.duration = secs(duration);
  a.group_id = gid(7);
  a.spacing = spacing;
  return a;
}

// The two z keys each changed layer got, by clip number.
std::map<int, std::vector<Keyframe>> z_keys(const Result& r) {
  std::map<int, std::vector<Keyframe>> out;
  if (!r) return out;
  // Change 0 is the new camera, so the layers start at 1. A refused result gives an empty map, on
  // which a later at() throws.
  for (std::size_t i = 1; i < r->size(); ++i) {
    const Clip& c = changed((*r)[i]).after;
    std::vector<Keyframe> z;
    for (const Keyframe& k : c.keyframes)
      if (k.property == AnimProp::Z) z.push_back(k);
    // The last byte of the id carries the clip number, so tests can look a layer up by the number
    // it was made with.
    out[c.id.uuid.bytes[15]] = z;
  }
  return out;
}

// Keeps the clip's key order, so index 1 and back() mean the middle and last key in the tests
// below.
std::vector<Keyframe> keys_of(const Clip& c, AnimProp p) {
  std::vector<Keyframe> out;
  for (const Keyframe& k : c.keyframes)
    if (k.property == p) out.push_back(k);
  return out;
}

TEST(CameraMoveSplit, LayersSpreadInDepthByLane) {
  struct Case {
    const char* name;
    std::optional<float> spacing;
    std::map<int, float> offsets;  // by clip number
  };
  const Case cases[] = {
      {"spacing 100: back +100, middle 0, front -100",
       100.0f,
       {{1, 100}, {2, 0}, {3, -100}, {4, 0}}},
      {"default spacing 160", std::nullopt, {{1, 160}, {2, 0}, {3, -160}, {4, 0}}},
      {"9000 is held at 5000", 9000.0f, {{1, 5000}, {2, 0}, {3, -5000}, {4, 0}}},
      {"a negative spacing turns the order round", -200.0f, {{1, -200}, {2, 0}, {3, 200}, {4, 0}}},
  };
  // Lanes 0 (back), 1 and 2 (front); clip 4 shares lane 1; clip 5 is in another group.
  Clip sub = member(4, 1, 0, 4, 8);
  // Clip 4's own group is 8, and it belongs to group 7 only through this part. It must be moved
  // like a direct member, whereas clip 5 in group 9 must stay untouched.
  sub.group->parts.push_back(model::clip::GroupPart{gid(7), "inner", std::nullopt, false});
  Clip back = member(1, 0, 0, 4);
  // A depth other than zero proves that the offset is added to the layer's own z: with spacing 100
  // this layer goes from 30 to 130.
  back.transform.z = 30;
  const Project p =
      project({back, member(2, 1, 0, 4), member(3, 2, 0, 4), sub, member(5, 3, 0, 4, 9)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = cm::run(p, split_args(0, 2, c.spacing));
    ASSERT_TRUE(r) << refusal(r);
    // Checked before z_keys, which expects the camera first and a clip change in every later
    // place.
    ASSERT_EQ(r->size(), 5u) << "the camera, then the four layers of the group";
    ASSERT_TRUE(std::holds_alternative<ch::ClipAdded>(r->front()));
    const auto z = z_keys(r);
    for (const auto& [n, offset] : c.offsets) {
      SCOPED_TRACE(n);
      ASSERT_EQ(z.at(n).size(), 2u);
      const float own = n == 1 ? 30.0f : 0.0f;
      EXPECT_EQ(z.at(n)[0].value, own);
      EXPECT_EQ(z.at(n)[0].time, Time::from_us(0));
      EXPECT_EQ(z.at(n)[1].value, own + offset);
      EXPECT_EQ(z.at(n)[1].time, Time::from_us(1200000)) << "60 % into the camera";
      EXPECT_EQ(z.at(n)[1].easing, Easing{});
    }
  }
}

TEST(CameraMoveSplit, CameraKeysAndTheirTimes) {
  const Project p = project({member(1, 0, 0, 4)});
  // A split also changes the layers, so the camera is lifted into a result of its own to meet the
  // one-change rule of added.
  const Clip cam = added(Result{std::vector<Change>{cm::run(p, split_args(0, 1))->front()}});
  EXPECT_EQ(cam.label, "Split");
  const std::vector<Keyframe> ry = keys_of(cam, AnimProp::RotateY);
  ASSERT_EQ(ry.size(), 3u);
  // The turn is nearly done at 60 % of the camera, -22 of -25 degrees, and the rest follows slowly
  // until the end.
  EXPECT_EQ(ry[1], key(AnimProp::RotateY, 600000, -22));
  EXPECT_EQ(ry[2], key(AnimProp::RotateY, 1000000, -25));
  EXPECT_EQ(keys_of(cam, AnimProp::RotateX)[1], key(AnimProp::RotateX, 600000, -10));
  EXPECT_EQ(keys_of(cam, AnimProp::Z).back(), key(AnimProp::Z, 1000000, -260));
  ASSERT_EQ(keys_of(cam, AnimProp::X).size(), 3u);
  ASSERT_EQ(keys_of(cam, AnimProp::Y).size(), 3u);

  CameraMoveAdd tiny = split_args(0, 0);
  // 60 % of 7 µs is 4.2, which must come out as the whole microsecond 4.
  tiny.duration = Time::from_us(7);
  const Result r = cm::run(p, tiny);
  ASSERT_TRUE(r);
  EXPECT_EQ(keys_of(std::get<ch::ClipAdded>(r->front()).clip, AnimProp::RotateY)[1].time,
            Time::from_us(4));
}

TEST(CameraMoveSplit, PanFramesTheSpreadGroup) {
  // Worked through the camera turn and lens for two layers on a 16:9 canvas.
  const Project p = project({boxed(member(1, 0, 0, 4), 0.1f, 0.1f, 0.3f, 0.3f),
                             boxed(member(2, 1, 0, 4), 0.5f, 0.4f, 0.4f, 0.4f)});
  const Result r = cm::run(p, split_args(0, 2));
  ASSERT_TRUE(r) << refusal(r);
  const Clip& cam = std::get<ch::ClipAdded>(r->front()).clip;
  const auto x = keys_of(cam, AnimProp::X);
  const auto y = keys_of(cam, AnimProp::Y);
  ASSERT_EQ(x.size(), 3u);
  ASSERT_EQ(y.size(), 3u);
  // The final pan for exactly these two boxes, the default spacing and the split's own turn and
  // lens; a change to any of them means working these out again. The key at 60 % holds nine tenths
  // of it, so x is about 0.06148 there.
  const double px = 0.06831386, py = -0.00308278;
  EXPECT_EQ(x[0].value, 0.0f);
  EXPECT_NEAR(x[1].value, 0.9 * px, 1e-6);
  EXPECT_EQ(x[1].time, Time::from_us(1200000));
  EXPECT_NEAR(x[2].value, px, 1e-6);
  EXPECT_EQ(x[2].time, Time::from_us(2000000));
  EXPECT_NEAR(y[1].value, 0.9 * py, 1e-6);
  EXPECT_NEAR(y[2].value, py, 1e-6);

  // Layers far behind the camera leave nothing to frame: the pan stays at 0.
  Clip far = member(1, 0, 0, 4);
  far.transform.z = -100000;
  const Result behind = cm::run(project({far}), split_args(0, 2));
  ASSERT_TRUE(behind);
  for (const Keyframe& k : std::get<ch::ClipAdded>(behind->front()).clip.keyframes)
    if (k.property == AnimProp::X || k.property == AnimProp::Y) {
      EXPECT_EQ(k.value, 0.0f);
    }
}

TEST(CameraMoveSplit, LayerKeyTimesAndEarlierKeys) {
  // Camera from 2 s for 1 s: its middle at 2.6 s.
  Clip late = member(1, 0, 3, 4);   // starts after the middle
  Clip early = member(2, 1, 0, 1);  // ended before the camera starts
  Clip keyed = member(3, 2, 1, 5);
  // The two z keys must be replaced, while the opacity key between them must survive.
  keyed.keyframes = {key(AnimProp::Z, 0, 50), key(AnimProp::Opacity, 100, 0.5f),
                     key(AnimProp::Z, 4000, 70)};
  const Result r = cm::run(project({late, early, keyed}), split_args(2, 1));
  ASSERT_TRUE(r) << refusal(r);
  const auto z = z_keys(r);
  // The camera's start at 2 s and its middle at 2.6 s both fall before this layer begins at 3 s,
  // so both keys are held at its first moment.
  EXPECT_EQ(z.at(1)[0].time, Time::from_us(0));
  EXPECT_EQ(z.at(1)[1].time, Time::from_us(0));
  // This layer is over after 1 s, so both keys are held at its end instead of lying outside the
  // clip.
  EXPECT_EQ(z.at(2)[0].time, Time::from_us(1000000));
  EXPECT_EQ(z.at(2)[1].time, Time::from_us(1000000));
  ASSERT_EQ(z.at(3).size(), 2u) << "earlier z keys are gone";
  EXPECT_EQ(z.at(3)[0].time, Time::from_us(1000000));
  // Project time turned into layer time: the layer starts at 1 s, so 2.6 s becomes 1.6 s.
  EXPECT_EQ(z.at(3)[1].time, Time::from_us(1600000));
  // Layers come back in project order after the camera, so index 3 is the third clip.
  const Clip& after = changed((*r)[3]).after;
  EXPECT_EQ(keys_of(after, AnimProp::Opacity), keys_of(keyed, AnimProp::Opacity));
}

TEST(CameraMoveSplit, Refusals) {
  const Project p = project({member(1, 0, 0, 4)});
  CameraMoveAdd other = split_args(0, 2);
  other.group_id = gid(99);
  EXPECT_EQ(cm::run(p, other).error(), CoreError::not_found("group", gid(99)));
  // The group check comes before the span check; a missing group_id before both.
  CameraMoveAdd early = split_args(-1, 2);
  early.group_id.reset();
  EXPECT_EQ(refusal(cm::run(p, early)), "split needs group_id: the group to spread apart");
  // With a group that exists, the same negative start is now what gets reported.
  EXPECT_EQ(refusal(cm::run(p, split_args(-1, 2))), "start must be ≥ 0 and duration positive");
  // A layer on a locked lane is not moved behind the lock.
  Project locked = p;
  lock(locked, TrackKind::Images, 0);
  // One locked layer refuses the whole command; no camera is added on its own.
  EXPECT_FALSE(cm::run(locked, split_args(0, 2)));
}

TEST(CameraMoveSplit, PlacementOfOneLayer) {
  // Depth is the clip's own z plus its level's distance from the middle level, times the spacing.
  // With middle 1 and spacing 160, a clip at z 5 gets 5 on level 1, 165 on level 2 and -155 on
  // level 0.
  const std::map<ClipId, std::uint64_t> levels{{cid(1), 0}, {cid(2), 1}, {cid(3), 2}};
  Clip c = boxed(member(2, 0, 0, 1), 0.2f, 0.1f, 0.4f, 0.6f);
  c.transform.z = 5;
  // The first two numbers are the box's centre: 0.2 + 0.4 / 2 = 0.4 across and 0.1 + 0.6 / 2 = 0.4
  // down. Width and height pass through unchanged.
  EXPECT_EQ(cm::split_layer_placement(levels, 1.0f, 160.0f, c),
            (cm::SplitPlacement{0.4f, 0.4f, 0.4f, 0.6f, 5.0f}));
  c.id = cid(3);
  EXPECT_EQ(cm::split_layer_placement(levels, 1.0f, 160.0f, c)->depth, 165.0f);
  c.id = cid(1);
  EXPECT_EQ(cm::split_layer_placement(levels, 1.0f, 160.0f, c)->depth, -155.0f);
  // A clip without a level is not part of the split, so it gets no placement at all.
  c.id = cid(9);
  EXPECT_FALSE(cm::split_layer_placement(levels, 1.0f, 160.0f, c));
}

// The effect clip covers 0 to 4 s on lane 0, so cameras added at 0 or 1 s have to be placed around
// an occupied lane.
Project with_clips() {
  return project({clip(1, TrackKind::Effects, 0, 4, ClipKind::Effect, 0),
                  clip(2, TrackKind::Shapes, 0, 4, ClipKind::Shape, 0)});
}

// The second layer starts 1 s after the first, so its keys need shifting: a 3 s camera from 0 has
// its middle at 1.8 s, which is 0.8 s into that layer.
Project split_group() { return project({member(1, 0, 0, 4), member(2, 1, 1, 4)}); }

const std::vector<qm_test::round_trip::Row>& rows() {
  using qm_test::round_trip::command;
  // Static because the function returns a reference, which must outlive the call.
  static const std::vector<qm_test::round_trip::Row> r = {
      {"camera_move_add", with_clips,
       [] { return std::vector{command(move_args(CameraMove::orbit, 1))}; }},
      {"split_spreads_a_group", split_group,
       [] {
         CameraMoveAdd a = move_args(CameraMove::split, 0);
         a.group_id = gid(7);
         return std::vector{command(a)};
       }},
      {"two_camera_moves_in_one_step", with_clips,
       [] {
         // These two moves overlap from 1 to 3 s, so the second one also has to make room for the
         // camera added just before it.
         return std::vector{command(move_args(CameraMove::push_in, 0)),
                            command(move_args(CameraMove::fly_past, 1))};
       }},
  };
  return r;
}

QM_ROUND_TRIP_ROWS(CameraTour, rows);

}  // namespace commands_camera_tour_test
