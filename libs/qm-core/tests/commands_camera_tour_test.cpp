// Ready-made moves of the project camera: the clip each move makes, its keys, and the refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/body.hpp"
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

Clip added(const Result& r) {
  EXPECT_TRUE(r && r->size() == 1) << refusal(r);
  if (!r || r->size() != 1) return Clip{};
  const auto* e = std::get_if<ch::ClipAdded>(&r->front());
  EXPECT_NE(e, nullptr);
  return e ? e->clip : Clip{};
}

CameraMoveAdd move_args(CameraMove move, double start = 0) {
  CameraMoveAdd a;
  a.move = move;
  a.start = secs(start);
  return a;
}

Keyframe key(AnimProp p, std::int64_t at, float v, Easing e = Easing{}) {
  return Keyframe{p, Time::from_us(at), v, e, false};
}

TEST(CameraMoveAdd, EachMoveMakesItsCameraAndKeys) {
  constexpr std::int64_t D = 3000000;
  const Easing linear{model::animation::easing::Linear{}};
  struct Case {
    CameraMove move;
    const char* label;
    std::optional<float> lens;
    bool sort_by_depth;
    std::vector<Keyframe> keys;
  };
  const Case cases[] = {
      {CameraMove::push_in, "Push in", std::nullopt, false,
       {key(AnimProp::Z, 0, 0), key(AnimProp::Z, D, 320)}},
      {CameraMove::orbit, "Orbit", 35.0f, true,
       {key(AnimProp::RotateY, 0, -22), key(AnimProp::RotateY, D, 22),
        key(AnimProp::RotateX, 0, -6), key(AnimProp::RotateX, D, -6)}},
      {CameraMove::drift, "Drift", std::nullopt, false,
       {key(AnimProp::RotateY, 0, 5), key(AnimProp::RotateY, D, -5), key(AnimProp::X, 0, -0.015f),
        key(AnimProp::X, D, 0.015f), key(AnimProp::Z, 0, 0), key(AnimProp::Z, D, 80)}},
      {CameraMove::fly_past, "Fly past", 28.0f, true,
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
    EXPECT_EQ(got.transform, model::clip::Transform{});
    CameraContent want;
    want.lens = c.lens;
    want.sort_by_depth = c.sort_by_depth;
    const auto* cam = got.content ? std::get_if<CameraContent>(&*got.content) : nullptr;
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(*cam, want);
    EXPECT_EQ(got.keyframes, c.keys);
  }
}

TEST(CameraMoveAdd, KeysFollowTheDurationAndPlacementStacks) {
  Project p = project({});
  CameraMoveAdd a = move_args(CameraMove::push_in, 1);
  a.duration = Time::from_us(7);
  const Clip c = added(cm::run(p, a));
  ASSERT_EQ(c.keyframes.size(), 2u);
  EXPECT_EQ(c.keyframes[1].time, Time::from_us(7));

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
  far = with(CameraMove::fly_past, 0, INT64_MAX);
  const Clip longest = added(cm::run(p, far));
  ASSERT_EQ(longest.keyframes.size(), 4u);
  EXPECT_EQ(longest.keyframes[1].time, Time::from_us(INT64_MAX));
}

TEST(CameraMoveAdd, CalledAsJson) {
  const Project p = project({});
  auto call = CommandCall::from_value(json::parse(
      R"({"command": "camera_move_add", "args": {"move": "fly_past", "start": 500000}})"));
  ASSERT_TRUE(call) << call.error().message;
  const Clip c = added(call->apply(p));
  EXPECT_EQ(c.label, "Fly past");
  EXPECT_EQ(c.start, Time::from_us(500000));
  EXPECT_EQ(c.duration, Time::from_us(3000000));
}

Project with_clips() {
  return project({clip(1, TrackKind::Effects, 0, 4, ClipKind::Effect, 0),
                  clip(2, TrackKind::Shapes, 0, 4, ClipKind::Shape, 0)});
}

const std::vector<qm_test::round_trip::Row>& rows() {
  using qm_test::round_trip::command;
  static const std::vector<qm_test::round_trip::Row> r = {
      {"camera_move_add", with_clips,
       [] { return std::vector{command(move_args(CameraMove::orbit, 1))}; }},
      {"two_camera_moves_in_one_step", with_clips,
       [] {
         return std::vector{command(move_args(CameraMove::push_in, 0)),
                            command(move_args(CameraMove::fly_past, 1))};
       }},
  };
  return r;
}

QM_ROUND_TRIP_ROWS(CameraTour, rows);

}  // namespace commands_camera_tour_test
