// A layer's pivot, and clip speeds and speed curves: the pivot moves without moving the artwork,
// and a new speed keeps the footage a clip plays, so its length follows. Refusal texts are what
// people and agents read, so they are pinned exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_pivot.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"
#include "qm/core/commands/clip/clip_set_speed_curve.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_speed_test {

using namespace qm_test::clips;
namespace sc = qm_core::model::speed_curve;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_set_pivot::ClipSetPivot;
using qm_core::commands::clip::clip_set_speed::ClipSetSpeed;
using qm_core::commands::clip::clip_set_speed_curve::ClipSetSpeedCurve;
using qm_core::commands::clip::clip_set_speed_curve::SpeedCurveInput;
using qm_core::model::project::Aspect;

// Used as the ceiling for clip lengths, which are whole microseconds in a signed 64-bit integer.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// NaN compares false with both ends of a range, so a check written as "below the low end or above
// the high end" would let it pass. The cases that use it pin that it is refused.
const float kNan = std::nanf("");

// The whole refusal is compared, so the track must be spelled as the message prints it: "Titles"
// and 0 give "lane Titles #0 is locked: …".
std::string locked_text(const char* track, int lane) {
  return std::string("lane ") + track + " #" + std::to_string(lane) +
         " is locked: unlock it with lane_set_locked";
}

std::string not_found(int n) { return "clip " + cid(n).to_string() + " not found"; }

// Takes the path of an outside caller: text to JSON, JSON to CommandCall, then apply on the
// project. It uses EXPECT because ASSERT needs a void function; the early return then keeps an
// unreadable call from being dereferenced and hands the caller an ordinary refusal.
Result apply_json(const Project& p, const std::string& json) {
  auto call = CommandCall::from_value(nlohmann::json::parse(json));
  EXPECT_TRUE(call) << json;
  if (!call) return std::unexpected(CoreError::invalid("unreadable call"));
  return call->apply(p);
}

// ---- clip_set_pivot ----

Clip layer(float width, float height, float rotation, float scale = 1) {
  // The clip starts at 2 s and not at 0, so timeline time and the clip's local time differ by two
  // seconds. The test that passes a time to the pivot edit counts on that.
  Clip c = clip(1, TrackKind::Shapes, 2, 5, ClipKind::Shape);
  c.transform.x = 0.3f;
  c.transform.y = 0.4f;
  c.transform.width = width;
  c.transform.height = height;
  c.transform.rotation = rotation;
  // Scale comes in as a key at local time 0. At the default of 1 no key is added, so the clip has
  // an empty key list and a test can compare or replace the list freely.
  if (scale != 1) c.keyframes.push_back(key(AnimProp::Scale, 0, scale));
  return c;
}

// The canvas shape matters because x and width are fractions of the canvas width, y and height
// fractions of its height. A turn mixes the two, so the same layer moves differently on another
// aspect.
Project on_canvas(Clip c, Aspect aspect = Aspect::wide()) {
  Project p = project({std::move(c)});
  p.aspect = aspect;
  return p;
}

// The change list of an edit that must succeed (empty when it was refused).
ChangeList ok(const Result& r) {
  // A refusal fails the test here but does not stop it, and the caller gets an empty list. Callers
  // therefore check the size before they touch front().
  EXPECT_TRUE(r) << refusal(r);
  return r ? *r : ChangeList{};
}

// The clip after the one change of a pivot edit.
Clip pivoted(const Project& p, ClipSetPivot args) {
  const ChangeList list = ok(run(p, args));
  EXPECT_EQ(list.size(), 1u);
  // An empty list gives a default clip instead of calling front() on nothing, so a refused edit
  // shows up as failed expectations and not as a crash.
  return list.empty() ? Clip{} : changed(list.front()).after;
}

TEST(ClipSetPivot, RefusesAPivotOutsideTheBoxBeforeLookingForTheClip) {
  Project p = on_canvas(layer(0.2f, 0.3f, 0));
  lock(p, TrackKind::Titles, 0);
  p.timeline.clips.push_back(title(7, 0, 1));
  struct Case {
    const char* name;
    ClipSetPivot args;
    std::string refused;
  };
  const std::string range = "pivot must be 0–1 of the layer box";
  // The first two cases are wrong twice, with a pivot outside the box and a clip that does not
  // exist; getting the range text proves that the pivot is checked first. The pivot {0, 1} sits on
  // both ends of the range and gets through to the clip lookup, so the ends are allowed.
  const Case cases[] = {
      {"across 1.2, missing clip", {cid(9), {1.2f, 0.5f}, std::nullopt}, range},
      {"down -0.1, missing clip", {cid(9), {0.5f, -0.1f}, std::nullopt}, range},
      {"NaN", {cid(1), {kNan, 0.5f}, std::nullopt}, range},
      {"in range, missing clip", {cid(9), {0, 1}, std::nullopt}, not_found(9)},
      {"locked lane", {cid(7), {0, 0}, std::nullopt}, locked_text("Titles", 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
}

TEST(ClipSetPivot, AnUnturnedUnscaledLayerOnlyChangesItsPivot) {
  Clip c = layer(0.2f, 0.3f, 0);
  c.keyframes.push_back(key(AnimProp::X, 0, 0.1f));
  const Project p = on_canvas(c);
  // With no turn and a scale of 1 the artwork looks the same around whichever pivot, so nothing
  // has to make up for the move. Comparing the whole clip also proves that the X key keeps its
  // value.
  Clip want = c;
  want.pivot = std::array<float, 2>{0, 1};
  EXPECT_EQ(pivoted(p, {cid(1), {0, 1}, std::nullopt}), want);

  // Setting the pivot it already has still answers its one change.
  const Project again = on_canvas(want);
  // This differs from the speed commands, which leave an unchanged clip out of the list: here the
  // change is still answered, with equal before and after.
  const ChangeList list = ok(run(again, ClipSetPivot{cid(1), {0, 1}, std::nullopt}));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(changed(list.front()).before, changed(list.front()).after);
}

TEST(ClipSetPivot, ATurnedLayerMovesItsBoxAndPositionKeys) {
  Clip c = layer(0.2f, 0.3f, 90);
  // The rotation key repeats the transform's 90°, so the layer is turned by 90° whether the base
  // value or the key is read. The X and Y keys sit at different times to show that the shift does
  // not depend on a key's own time.
  c.keyframes = {key(AnimProp::X, 0, 0.5f), key(AnimProp::Y, 500, 0.25f),
                 key(AnimProp::X, 1000, -0.2f), key(AnimProp::Rotation, 0, 90)};
  const Clip after = pivoted(on_canvas(c), {cid(1), {1, 0.5f}, std::nullopt});

  // dx = 0.5 · 0.2 · 16/9 canvas heights; turned 90° it becomes a drop of dx and the box moves
  // back across by dx in canvas widths.
  const double dx = 0.5 * 0.2 * 16.0 / 9.0;
  EXPECT_NEAR(after.transform.x, 0.3 - 0.1, 1e-6);
  EXPECT_NEAR(after.transform.y, 0.4 + dx, 1e-6);
  ASSERT_EQ(after.keyframes.size(), 4u);
  // Position keys take the same offset as the box, each on its own axis: X goes from 0.5 to 0.4
  // and from -0.2 to -0.3, Y from 0.25 to about 0.428. If the keys stayed behind, the animated
  // layer would jump as soon as its pivot moved.
  EXPECT_NEAR(after.keyframes[0].value, 0.5 - 0.1, 1e-6);
  EXPECT_NEAR(after.keyframes[1].value, 0.25 + dx, 1e-6);
  EXPECT_NEAR(after.keyframes[2].value, -0.2 - 0.1, 1e-6);
  EXPECT_EQ(after.keyframes[3], c.keyframes[3]) << "other keys stay";
  EXPECT_EQ(after.pivot, (std::array<float, 2>{1, 0.5f}));
}

TEST(ClipSetPivot, TheCanvasShapeScalesTheAcrossOffset) {
  // Turned 90° at scale 1, the pivot moved half a box across: the box moves 0.1 of the canvas
  // back across whatever the shape, and drops 0.1 · width / height of the canvas.
  struct Case {
    const char* name;
    Aspect aspect;
    double ratio;
  };
  // The ratio is canvas width over height, written out by hand so that the expectation does not
  // lean on Aspect. The expected drops run from 0.05625 at 9:16 to about 0.233 at 21:9.
  const Case cases[] = {
      {"16:9", Aspect::wide(), 16.0 / 9},
      {"9:16", Aspect::tall(), 9.0 / 16},
      {"1:1", Aspect::square(), 1},
      {"4:5", Aspect::portrait(), 0.8},
      {"21:9", Aspect::custom(21, 9), 21.0 / 9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Clip after =
        pivoted(on_canvas(layer(0.2f, 0.3f, 90), k.aspect), {cid(1), {1, 0.5f}, std::nullopt});
    EXPECT_NEAR(after.transform.x, 0.3 - 0.1, 1e-6);
    EXPECT_NEAR(after.transform.y, 0.4 + 0.1 * k.ratio, 1e-6);
  }
}

TEST(ClipSetPivot, ScaleAndAnOldPivotCount) {
  // Scale 2, unturned, pivot from the centre to the top left corner: the box moves by half its
  // size the other way so the doubled artwork stays put.
  Clip scaled = layer(0.2f, 0.3f, 0, 2);
  // The pivot moves by half the box, (-0.1, -0.15) in canvas fractions. At scale 2 that offset
  // counts twice on screen, so the box makes up the difference, (2 - 1) times the offset. Without
  // a turn the axes do not mix and the canvas ratio plays no part.
  const Clip a = pivoted(on_canvas(scaled), {cid(1), {0, 0}, std::nullopt});
  EXPECT_NEAR(a.transform.x, 0.3 - 0.1, 1e-6);
  EXPECT_NEAR(a.transform.y, 0.4 - 0.15, 1e-6);

  // From a pivot already at the corner, back to the centre: the opposite move.
  scaled.pivot = std::array<float, 2>{0, 0};
  const Clip b = pivoted(on_canvas(scaled), {cid(1), {0.5f, 0.5f}, std::nullopt});
  EXPECT_NEAR(b.transform.x, 0.3 + 0.1, 1e-6);
  EXPECT_NEAR(b.transform.y, 0.4 + 0.15, 1e-6);
}

TEST(ClipSetPivot, TheTurnIsReadAtTheGivenTime) {
  // The layer turns from 0° at its start to 90° one second in (keys are local times).
  Clip c = layer(0.2f, 0.3f, 0);
  c.keyframes = {key(AnimProp::Rotation, 0, 0), key(AnimProp::Rotation, 1000, 90)};
  const Project p = on_canvas(c);
  // Without a time the turn is the one at the clip's start, 0°, so the box stays where it is
  // although the layer turns later.
  const Clip at_start = pivoted(p, {cid(1), {1, 0.5f}, std::nullopt});
  EXPECT_FLOAT_EQ(at_start.transform.x, 0.3f);
  EXPECT_FLOAT_EQ(at_start.transform.y, 0.4f);
  // The clip starts at 2 s, so 3.5 s on the timeline is 1.5 s into the clip. That is past the last
  // key at 1 s, whose 90° holds, and the box moves as for a layer that is always turned.
  const Clip turned = pivoted(p, {cid(1), {1, 0.5f}, secs(2 + 1.5)});
  EXPECT_NEAR(turned.transform.x, 0.3 - 0.1, 1e-6);
  EXPECT_NEAR(turned.transform.y, 0.4 + 0.1 * 16 / 9, 1e-6);

  // The same through the call; `time` is timeline µs.
  const Result r = apply_json(p, R"({"command":"clip_set_pivot","args":{"clip_id":")" +
                                     cid(1).to_string() + R"(","pivot":[1,0.5],"time":3500000}})");
  ASSERT_EQ(ok(r).size(), 1u);
  // Comparing the whole clip shows that 3500000 in the call means the same moment as secs(3.5) in
  // the typed arguments.
  EXPECT_EQ(changed(r->front()).after, turned);
}

// ---- clip_set_speed ----

Clip footage(int n, double start, double length, float speed = 1, std::uint16_t lane = 0) {
  // All footage clips share media 1, so messages that name clips by their media give the same name
  // for each and only the ids tell them apart.
  Clip c = with_media(clip(n, TrackKind::Screen, start, length, ClipKind::ScreenVideo, lane), 1);
  c.speed = speed;
  return c;
}

sc::SpeedCurve flat_curve(float speed) {
  // Two points of equal speed make the mean exactly that speed, which keeps the expected lengths
  // easy to work out: 10 s through a flat 1.5 plays 15 s of footage.
  return sc::SpeedCurve{{{0, speed, std::nullopt}, {1, speed, std::nullopt}},
                        sc::SpeedPreset::Custom};
}

Project footage_project(std::vector<Clip> clips) {
  // Clips refer to media by these numbers: 1 is video, 2 is sound, and 3 is a picture, which has
  // no length. A clip that points to another number, such as 9, has no media in the project.
  return project(std::move(clips),
                 {media(1, MediaKind::video, 1000), media(2, MediaKind::audio, 1000),
                  media(3, MediaKind::image, std::nullopt)});
}

TEST(ClipSetSpeed, RefusesInThisOrder) {
  Project p = footage_project({footage(1, 0, 10), footage(2, 0, 10, 1, 1)});
  lock(p, TrackKind::Screen, 1);
  struct Case {
    const char* name;
    ClipSetSpeed args;
    std::string refused;
  };
  // Where a case breaks two rules, the text shows which is checked first: an empty list before the
  // speed, and the speed before the lookup. The last two cases begin with a clip that could
  // change, so one bad clip refuses the whole edit. The value is printed short, as 0.09, and not
  // with the extra digits of the float.
  const Case cases[] = {
      {"no clips, even with a bad speed", {{}, 99}, "clip_ids must list at least one item"},
      {"speed 0.09 before the missing clip", {{cid(9)}, 0.09f}, "speed must be 0.1–16 (got 0.09)"},
      {"speed 16.5", {{cid(1)}, 16.5f}, "speed must be 0.1–16 (got 16.5)"},
      {"speed NaN", {{cid(1)}, kNan}, "speed must be 0.1–16 (got NaN)"},
      {"missing clip after a good one", {{cid(1), cid(9)}, 2}, not_found(9)},
      {"locked lane after a clip that would change",
       {{cid(1), cid(2)}, 2},
       locked_text("Screen", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
  const Result r = run(p, ClipSetSpeed{{cid(1)}, 20});
  ASSERT_FALSE(r);
  // The error is compared as a value too, so the field name, both limits and the refused number
  // have to be right and not just the sentence.
  EXPECT_EQ(r.error(), CoreError::out_of_range("speed", 0.1, 16, 20.0f));
}

TEST(ClipSetSpeed, TheLengthFollowsTheFootage) {
  struct Case {
    const char* name;
    Clip clip;
    float speed;
    std::int64_t length;  // µs
  };
  Clip curved = footage(1, 0, 10);
  // The mean of the curve multiplies with the clip's speed, so at speed 3 the 15 s of footage take
  // 15 / 3 = 5 s through a flat curve of 1, and 15 / (1.5 · 3) ≈ 3.333 s through this one.
  curved.speed_curve = flat_curve(1.5f);  // 15 s of footage over 10 s
  // The new length is the old length times the old speed over the new one: from 2 to 4, 10 s · 2 /
  // 4 = 5 s. Both limits are accepted. The lowest speed needs rounding, since 0.1f is a hair above
  // 0.1: in double precision the quotient is about 9,999,999.85 µs, which cutting off would turn
  // into 9,999,999.
  const Case cases[] = {
      {"1 to 2", footage(1, 0, 10), 2, 5'000'000},
      {"1 to 0.5", footage(1, 0, 10), 0.5f, 20'000'000},
      {"2 to 4", footage(1, 0, 10, 2), 4, 5'000'000},
      {"lowest speed", footage(1, 0, 1), 0.1f, 10'000'000},
      {"highest speed", footage(1, 0, 16), 16, 1'000'000},
      {"through a speed curve", curved, 3, 3'333'333},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChangeList list = ok(run(footage_project({c.clip}), ClipSetSpeed{{cid(1)}, c.speed}));
    ASSERT_EQ(list.size(), 1u);
    const Clip& after = changed(list.front()).after;
    EXPECT_EQ(after.duration.us, c.length);
    EXPECT_EQ(after.speed, c.speed);
    // Only the speed and the length change.
    Clip want = c.clip;
    want.speed = c.speed;
    // The length is taken from the result because it was checked above; what remains is a
    // comparison of all other fields with the clip as it was.
    want.duration = after.duration;
    EXPECT_EQ(after, want);
  }
}

TEST(ClipSetSpeed, ChangesComeInListOrderAndUnchangedClipsAreLeftOut) {
  const Project p = footage_project({footage(1, 0, 10), footage(2, 20, 10, 2), footage(3, 40, 4)});
  // The ids are given in the reverse of the order in which the clips were built, so an answer in
  // timeline order would fail.
  const ChangeList list = ok(run(p, ClipSetSpeed{{cid(3), cid(2), cid(1)}, 2}));
  ASSERT_EQ(list.size(), 2u) << "clip 2 already plays at 2×";
  EXPECT_EQ(changed(list[0]).after.id, cid(3));
  EXPECT_EQ(changed(list[1]).after.id, cid(1));
}

TEST(ClipSetSpeed, LengthsStayWithinOneMicrosecondAndTheLimit) {
  // One microsecond at 0.1 holds so little footage that at 16 it would last 0.1 / 16 = 0.00625 µs.
  // Plain rounding would give a length of 0, so the result is held at 1.
  Clip tiny = footage(1, 0, 0);
  tiny.duration = Time{1};
  tiny.speed = 0.1f;
  const ChangeList up = ok(run(footage_project({tiny}), ClipSetSpeed{{cid(1)}, 16}));
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(changed(up.front()).after.duration.us, 1);

  // Going from 16 to 0.1 makes the clip 160 times longer, about 80 times what the integer can
  // hold. The limit has to be applied before the conversion, because turning a floating-point
  // value that is out of range into an integer is undefined behaviour.
  Clip huge = footage(1, 0, 0);
  huge.duration = Time{kMax / 2};
  huge.speed = 16;
  const ChangeList down = ok(run(footage_project({huge}), ClipSetSpeed{{cid(1)}, 0.1f}));
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(changed(down.front()).after.duration.us, kMax);
}

// The command itself never looks at neighbours; the project check after it refuses an overlap.
TEST(ClipSetSpeed, ALongerClipRunningIntoTheNextIsRefusedByTheDocument) {
  // Clip 1 covers 0 to 10 s and clip 2 begins at 12 s on the same lane. Half speed stretches clip
  // 1 to 20 s, eight seconds into its neighbour.
  qm_core::edit::Document doc(footage_project({footage(1, 0, 10), footage(2, 12, 5)}));
  const Result direct = run(doc.project(), ClipSetSpeed{{cid(1)}, 0.5f});
  ASSERT_EQ(ok(direct).size(), 1u) << "the body answers the change";
  const auto applied = doc.apply(CommandCall(ClipSetSpeed{{cid(1)}, 0.5f}));
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message(), "clips “m1” (" + cid(1).to_string() + ") and “m1” (" +
                                           cid(2).to_string() + ") would overlap on the same lane");
  // The refused edit leaves no trace: the document still holds the clip at its old length.
  EXPECT_EQ(find(doc.project(), cid(1)).duration, secs(10));

  // Faster fits: it shrinks and the neighbour stays where it is.
  ASSERT_TRUE(doc.apply(CommandCall(ClipSetSpeed{{cid(1)}, 2})));
  EXPECT_EQ(find(doc.project(), cid(1)).duration, secs(5));
  EXPECT_EQ(find(doc.project(), cid(2)).start, secs(12));
}

TEST(ClipSetSpeed, ReadsFromTheCall) {
  const Project p = footage_project({footage(1, 0, 10)});
  const Result r = apply_json(p, R"({"command":"clip_set_speed","args":{"clip_ids":[")" +
                                     cid(1).to_string() + R"("],"speed":4}})");
  ASSERT_EQ(ok(r).size(), 1u);
  EXPECT_EQ(changed(r->front()).after.duration, Time::from_us(2'500'000));
}

// ---- clip_set_speed_curve ----

SpeedCurveInput preset(sc::SpeedPreset p) { return SpeedCurveInput{p, std::nullopt}; }

// The preset is left empty, so a refusal has to come from the points alone.
SpeedCurveInput points(std::vector<sc::SpeedPoint> pts) {
  return SpeedCurveInput{std::nullopt, std::move(pts)};
}

std::vector<sc::SpeedPoint> evenly(std::size_t count, float speed = 1) {
  std::vector<sc::SpeedPoint> out;
  for (std::size_t i = 0; i < count; ++i) {
    // The last point is (count - 1) / (count - 1), exactly 1, as the end rule for curves requires;
    // three points land on 0, 0.5 and 1. A single point is set to 0 by hand, since the division
    // would be 0 / 0.
    const float at = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0;
    out.push_back({at, speed, std::nullopt});
  }
  return out;
}

TEST(ClipSetSpeedCurve, RefusesInThisOrder) {
  Clip still = with_media(clip(3, TrackKind::Images, 0, 5, ClipKind::Image), 3);
  Clip freeze = with_media(clip(4, TrackKind::Screen, 30, 2, ClipKind::FreezeFrame), 1);
  // Media 9 is not in the project, so nothing says that this clip has moving footage, and it is
  // refused like a picture.
  Clip orphan = with_media(clip(5, TrackKind::Broll, 0, 5, ClipKind::Broll), 9);
  Clip text = title(6, 0, 5);
  Clip slow = footage(7, 40, 10, 0.3f);
  Clip fast = footage(8, 60, 10, 10);
  Project p = footage_project(
      {footage(1, 0, 10), footage(2, 0, 10, 1, 1), still, freeze, orphan, text, slow, fast});
  lock(p, TrackKind::Screen, 1);
  const std::string not_moving =
      "a speed curve goes on a video or sound clip (not a freeze frame, picture or graphic)";

  struct Case {
    const char* name;
    ClipSetSpeedCurve args;
    std::string refused;
  };
  // Each of these lists breaks one rule and keeps the others, so the text can be traced to one
  // check. With its first point at 0.1 this one is still in order and still ends at 1.
  std::vector<sc::SpeedPoint> late_start = evenly(3);
  late_start[0].at = 0.1f;
  // Points are counted from 1 in the message, and the later of the two equal ones is blamed, hence
  // point 3.
  std::vector<sc::SpeedPoint> repeated = {{0, 1, {}}, {0.5f, 1, {}}, {0.5f, 1, {}}, {1, 1, {}}};
  std::vector<sc::SpeedPoint> stopped = {{0, 1, {}}, {1, 0, {}}};
  std::vector<sc::SpeedPoint> bad_slope = {{0, 1, {}}, {0.5f, 2, kNan}, {1, 1, {}}};
  // Clip and lane come before the curve, and the kind of clip is checked even when the curve is
  // being taken off. The last two cases multiply curve and clip speed: the hero curve spans 0.3 to
  // 2, so at 0.3 its low end is 0.09, and the jump cut reaches 6, so at 10 its peak is 60. Each
  // end of the range is broken once.
  const Case cases[] = {
      {"missing clip", {cid(9), preset(sc::SpeedPreset::Hero)}, not_found(9)},
      {"locked lane", {cid(2), preset(sc::SpeedPreset::Hero)}, locked_text("Screen", 1)},
      {"picture", {cid(3), preset(sc::SpeedPreset::Hero)}, not_moving},
      {"freeze frame", {cid(4), preset(sc::SpeedPreset::Hero)}, not_moving},
      {"media missing from the project", {cid(5), std::nullopt}, not_moving},
      {"text layer, even for null", {cid(6), std::nullopt}, not_moving},
      {"neither preset nor points",
       {cid(1), SpeedCurveInput{}},
       "give a preset or points for the speed curve"},
      {"one point", {cid(1), points(evenly(1))}, "a speed curve has 2 to 16 points"},
      {"seventeen points", {cid(1), points(evenly(17))}, "a speed curve has 2 to 16 points"},
      {"first at 0.1",
       {cid(1), points(late_start)},
       "a speed curve's first point is at 0 and its last at 1"},
      {"two points at 0.5",
       {cid(1), points(repeated)},
       "point 3: points go in order, each after the last"},
      {"a speed of 0", {cid(1), points(stopped)}, "point 2: speed must be above 0"},
      {"a NaN slope", {cid(1), points(bad_slope)}, "point 2: slope must be a number"},
      {"slowed below 0.1",
       {cid(7), preset(sc::SpeedPreset::Hero)},
       "with the clip at 0.3×, the curve goes from 0.09× to 0.60×; keep it within 0.1–16×"},
      {"sped beyond 16",
       {cid(8), preset(sc::SpeedPreset::JumpCut)},
       "with the clip at 10×, the curve goes from 10.00× to 60.00×; keep it within 0.1–16×"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
}

TEST(ClipSetSpeedCurve, WhichClipsTakeACurve) {
  Clip sound = with_media(clip(2, TrackKind::Microphone, 0, 10, ClipKind::MicrophoneAudio), 2);
  const Project p = footage_project({footage(1, 0, 10, 2), sound});
  EXPECT_EQ(ok(run(p, ClipSetSpeedCurve{cid(1), preset(sc::SpeedPreset::Hero)})).size(), 1u)
      << "at speed 2 the hero curve runs 0.6×–4×";
  EXPECT_EQ(ok(run(p, ClipSetSpeedCurve{cid(2), preset(sc::SpeedPreset::Bullet)})).size(), 1u)
      << "a sound clip";
}

TEST(ClipSetSpeedCurve, TheLengthFollowsTheCurveAndComesBackWithout) {
  qm_core::edit::Document doc(footage_project({footage(1, 0, 10)}));
  ASSERT_TRUE(doc.apply(CommandCall(ClipSetSpeedCurve{cid(1), preset(sc::SpeedPreset::FlashIn)})));
  // This is a reference into the document's project, so it is read before the next edit and the
  // clip is looked up afresh after it.
  const Clip& curved = find(doc.project(), cid(1));
  ASSERT_TRUE(curved.speed_curve);
  EXPECT_EQ(curved.speed_curve->preset, sc::SpeedPreset::FlashIn);
  // flash_in's points have flat slopes, so its mean is the trapezoid sum
  // 0.22·8 + 0.23·4.5 + 0.55·1 = 3.345.
  EXPECT_EQ(curved.duration.us, std::llround(10e6 / 3.345));
  EXPECT_EQ(curved.start, secs(0));
  EXPECT_EQ(curved.speed, 1);

  ASSERT_TRUE(doc.apply(CommandCall(ClipSetSpeedCurve{cid(1), std::nullopt})));
  const Clip& plain = find(doc.project(), cid(1));
  EXPECT_FALSE(plain.speed_curve);
  // The way back is worked out from the rounded length: 2,989,537 · 3.345 is about 10,000,001 µs.
  // Half a microsecond of rounding can grow to about 1.7 on the way back, hence the tolerance of
  // 2.
  EXPECT_NEAR(static_cast<double>(plain.duration.us), 10e6, 2);
}

TEST(ClipSetSpeedCurve, PointsWinOverAPresetAndTheSameCurveTwiceChangesNothing) {
  const Project p = footage_project({footage(1, 0, 10)});
  // The input carries both a preset and points. The points win, and at a flat speed of 2 the 10 s
  // clip shrinks to 5 s; the hero preset would also not be stored as Custom.
  const ClipSetSpeedCurve args{cid(1), SpeedCurveInput{sc::SpeedPreset::Hero, evenly(2, 2)}};
  const ChangeList list = ok(run(p, args));
  ASSERT_EQ(list.size(), 1u);
  const Clip& after = changed(list.front()).after;
  ASSERT_TRUE(after.speed_curve);
  EXPECT_EQ(after.speed_curve->preset, sc::SpeedPreset::Custom);
  EXPECT_EQ(after.speed_curve->points.size(), 2u);
  EXPECT_EQ(after.speed_curve->points[0].slope, 0.0f) << "slopes filled";
  EXPECT_EQ(after.duration, secs(5));

  // The arguments still have empty slopes while the stored curve has them filled, so the two must
  // be compared after filling. Otherwise the repeat would count as a change.
  const Result again = run(applied(p, list), args);
  ASSERT_TRUE(again) << refusal(again);
  EXPECT_TRUE(again->empty());
  // A clip without a curve asked for none.
  const Result none = run(p, ClipSetSpeedCurve{cid(1), std::nullopt});
  ASSERT_TRUE(none) << refusal(none);
  EXPECT_TRUE(none->empty());
}

TEST(ClipSetSpeedCurve, LinkedClipsOfTheSameSpanFollowFromTheirOwnFootage) {
  // The sound already plays 15 s of footage through a curve of its own; the picture 10 s.
  Clip sound =
      linked(with_media(clip(2, TrackKind::Microphone, 0, 10, ClipKind::MicrophoneAudio), 2), 1);
  sound.speed_curve = flat_curve(1.5f);
  // The camera clip has the same link and the same start but lasts 8 s instead of 10, which is
  // enough to keep it out of the edit.
  Clip camera = linked(with_media(clip(3, TrackKind::Camera, 0, 8, ClipKind::CameraVideo), 1), 1);
  // A still on the same link is not checked: it follows like any partner.
  Clip still = linked(with_media(clip(4, TrackKind::Images, 0, 10, ClipKind::Image), 3), 1);
  const Project p = footage_project({linked(footage(1, 0, 10), 1), sound, camera, still});

  const ChangeList list = ok(run(p, ClipSetSpeedCurve{cid(1), points(evenly(2, 2))}));
  ASSERT_EQ(list.size(), 3u);
  // The clip first, then its partners of the same span in timeline order.
  std::vector<ClipId> want_ids = {cid(1)};
  // The expected order is read from the project's own clip list and not written out, so the test
  // holds however the fixture arranges the clips.
  for (const Clip& c : p.timeline.clips)
    if (c.id == cid(2) || c.id == cid(4)) want_ids.push_back(c.id);
  std::vector<ClipId> ids;
  for (const Change& c : list) ids.push_back(changed(c).after.id);
  EXPECT_EQ(ids, want_ids);
  const Project after = applied(p, list);
  // Each partner's footage is measured with its old curve before the new one replaces it. The
  // picture has 10 s and the sound 15 s, so at a flat 2 they last 5 s and 7.5 s; copying the
  // picture's new length to the sound would drop footage.
  EXPECT_EQ(find(after, cid(1)).duration, secs(5));
  EXPECT_EQ(find(after, cid(2)).duration, secs(7.5));
  EXPECT_EQ(find(after, cid(4)).duration, secs(5));
  EXPECT_EQ(find(after, cid(2)).speed_curve, find(after, cid(1)).speed_curve);
  EXPECT_EQ(find(after, cid(3)), camera) << "a partner of another length stays";

  // A partner on a locked lane refuses the whole edit.
  Project locked = p;
  // Only the partner's lane is locked; the lane of the clip named in the call stays open.
  lock(locked, TrackKind::Microphone, 0);
  EXPECT_EQ(refusal(run(locked, ClipSetSpeedCurve{cid(1), points(evenly(2, 2))})),
            locked_text("Microphone", 0));
}

TEST(ClipSetSpeedCurve, ReadsFromTheCall) {
  const Project p = footage_project({footage(1, 0, 10)});
  const std::string id = cid(1).to_string();
  const Result r =
      apply_json(p, R"({"command":"clip_set_speed_curve","args":{"clip_id":")" + id +
                        R"(","curve":{"points":[{"at":0,"speed":4},{"at":1,"speed":4}]}}})");
  ASSERT_EQ(ok(r).size(), 1u);
  // The call gives neither a preset nor slopes, so both may be left out. A flat 4 turns 10 s into
  // 2.5 s.
  EXPECT_EQ(changed(r->front()).after.duration, Time::from_us(2'500'000));

  const Result off = apply_json(
      p, R"({"command":"clip_set_speed_curve","args":{"clip_id":")" + id + R"(","curve":null}})");
  ASSERT_TRUE(off) << refusal(off);
  // A null curve is read as "no curve" and not as a missing argument, and as this clip has none
  // the call succeeds with nothing to change.
  EXPECT_TRUE(off->empty());
}

// ---- apply, undo, redo ----

Project speed_project() {
  Clip c = footage(1, 0, 10);
  // The X key and the 30° turn give the pivot row on clip 1 a position key to shift and a turn to
  // make up for, so undo has more to restore than the pivot.
  c.keyframes = {key(AnimProp::X, 0, 0.2f), key(AnimProp::Rotation, 0, 30)};
  Clip sound =
      linked(with_media(clip(2, TrackKind::Microphone, 0, 10, ClipKind::MicrophoneAudio), 2), 1);
  Clip shape = layer(0.2f, 0.3f, 45);
  // The layer helper gives its clip id 1, which the footage already uses, so it is renamed to keep
  // the ids in the project distinct.
  shape.id = cid(3);
  return footage_project({linked(c, 1), sound, shape});
}

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

const std::vector<Row>& rows() {
  // Each row holds a name, a function that builds the starting project and one that builds the
  // commands, so every run can start from fresh values. The list is created on the first call,
  // which keeps it usable even if it is asked for while globals are still being set up.
  static const std::vector<Row> list = {
      {"clip_set_pivot_turned_layer", speed_project,
       [] { return std::vector{command(ClipSetPivot{cid(3), {0, 1}, std::nullopt})}; }},
      {"clip_set_pivot_keyed_clip_at_a_time", speed_project,
       [] { return std::vector{command(ClipSetPivot{cid(1), {0.25f, 0.75f}, secs(3)})}; }},
      {"clip_set_speed_two_clips", speed_project,
       [] { return std::vector{command(ClipSetSpeed{{cid(1), cid(2)}, 2})}; }},
      {"clip_set_speed_curve_with_partner", speed_project,
       [] {
         return std::vector{command(ClipSetSpeedCurve{cid(1), preset(sc::SpeedPreset::FlashIn)})};
       }},
      {"clip_set_speed_curve_then_off", speed_project,
       [] {
         // The order matters here: the curve goes on, comes off again, and the speed change then
         // starts from a length that has been through both conversions.
         return std::vector{
             command(ClipSetSpeedCurve{cid(1), preset(sc::SpeedPreset::Montage)}),
             command(ClipSetSpeedCurve{cid(1), std::nullopt}),
             command(ClipSetSpeed{{cid(1)}, 0.5f}),
         };
       }},
  };
  return list;
}

QM_ROUND_TRIP_ROWS(SpeedAndPivot, rows);

}  // namespace commands_speed_test
