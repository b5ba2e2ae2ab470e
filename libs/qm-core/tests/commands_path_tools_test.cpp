// Motion paths, draw-on animations, Magnifiers and unlinking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "commands/clip/emoji_layer_body.hpp"
#include "commands/clip/path_tools_body.hpp"
#include "logic/film_layers.hpp"
#include "qm/core/logic/code_layers.hpp"
#include "qm/core/commands/command_call.hpp"
#include "support/clip_fixtures.hpp"
#include "support/rec_test_support.hpp"
#include "support/round_trip.hpp"

namespace commands_path_tools_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace mc = qm_core::model::clip;
namespace ma = qm_core::model::animation;
namespace em = qm_core::commands::clip::emoji_layer;
using mc::ClipContent;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_add_content::CanvasRect;
using qm_core::commands::clip::clip_link::ClipUnlink;
using qm_core::commands::clip::emoji_layer::ClipSetEmoji;
using qm_core::commands::clip::magnifier::LensShape;
using qm_core::commands::clip::magnifier::MagnifierAdd;
using qm_core::commands::clip::magnifier::MagnifierSet;
using qm_core::commands::clip::path_anim::DrawOnStyle;
using qm_core::commands::clip::path_anim::MotionPathSet;
using qm_core::commands::clip::path_anim::ShapeDrawOnApply;
using qm_core::model::project::Aspect;

// Runs the motion path, draw-on, Magnifier, unlink and emoji commands on small projects built
// here, then compares either the refusal text or the changes that come back. A test picks clips by
// number from a builder such as `layers()`, fills an argument struct and passes both to `run` or
// `set_emoji`. The helpers `changed`, `added` and `progress_span` then take the resulting clip out
// of the change list, while `applied` gives the whole project where links, media or read-back
// settings matter. A successful run has an empty refusal text, so a table can mix accepted and
// refused cases. The last part sends the same commands in as JSON and lists rows for the
// round-trip tests.
const float nan = std::nanf("");

// ---- projects ----

Clip shape_clip(int n, double start = 0, double length = 4,
                mc::ShapeKind kind = mc::ShapeKind::rectangle) {
  Clip c = clip(n, TrackKind::Shapes, start, length, ClipKind::Shape);
  mc::ShapeContent s;
  s.shape = kind;
  c.content = ClipContent(std::move(s));
  return c;
}

// Position and size are fractions of the canvas, so on 1920×1080 a width of 0.5 is 960 px. The
// clip is taken by value, so the caller's clip keeps its old box; `y` stays as it was.
Clip boxed(Clip c, float x, float width, float height) {
  c.transform.x = x;
  c.transform.width = width;
  c.transform.height = height;
  return c;
}

// Leaving `out` empty makes a point without a handle; a given handle must keep to the same limits
// as the point itself.
mc::PathPoint pt(float x, float y, std::optional<std::array<float, 2>> out = {}) {
  return mc::PathPoint{x, y, out};
}

// Sets nothing but the points. ChangesKeepWhatIsLeftOutAndRemoveTakesThePathOff starts its
// expected path from this helper, so a field changed here changes both the clip and the
// expectation.
mc::MotionPath two_point_path() {
  mc::MotionPath path;
  path.points = {pt(0.1f, 0.1f), pt(0.9f, 0.9f)};
  return path;
}

// 1: screen video; 2: a title; 3: a shape; 4: music; 5: a colour layer; 6: a shape on the
// locked Shapes lane 1; 7: a Film layer; 8: a title that has a motion path.
Project layers() {
  Clip music = clip(4, TrackKind::Music, 0, 10, ClipKind::Music);
  Clip colour = clip(5, TrackKind::Effects, 0, 10, ClipKind::Effect, 2);
  colour.content = ClipContent(ClipContent::ColorLayer{});
  // Same time span as shape 3, but on its own lane, so the lock below stops clip 6 while clip 3
  // stays editable.
  Clip locked_shape = shape_clip(6);
  locked_shape.lane_index = 1;
  Clip film = clip(7, TrackKind::Effects, 0, 5, ClipKind::Effect, 3);
  film.content = ClipContent(mc::FilmContent{});
  Clip moving = title(8, 5, 4);
  moving.motion_path = two_point_path();
  Project p = project({clip(1, TrackKind::Screen, 0, 10), title(2, 0, 4), shape_clip(3), music,
                       colour, locked_shape, film, moving});
  // The lock names a track and a lane, not a clip, and needs the finished project to act on.
  lock(p, TrackKind::Shapes, 1);
  return p;
}

// Only for a clip that holds a shape: `std::get` throws for another kind of content, and the
// content must be present before it is dereferenced. The reference points into the clip, so the
// clip has to outlive it.
const mc::ShapeContent& shape_of(const Clip& c) { return std::get<mc::ShapeContent>(*c.content); }

// Keeps the order in which the clip stores its keys. Tests read `keys[0]` as the earlier key, so
// they check that stored order too.
std::vector<Keyframe> keys_of(const Clip& c, AnimProp p) {
  std::vector<Keyframe> out;
  for (const Keyframe& k : c.keyframes)
    if (k.property == p) out.push_back(k);
  return out;
}

// =====================================================================================
// motion_path_set
// =====================================================================================

MotionPathSet path_on(std::vector<ClipId> ids) {
  // Gives points and leaves the other settings unset, so it is enough to create a path on a clip
  // that has none.
  MotionPathSet a;
  a.clip_ids = std::move(ids);
  a.points = {pt(0, 0), pt(1, 1)};
  return a;
}

// Cases with two faults pin the order of the checks: the empty clip list comes before the 0–1
// range of `start`, the range before the points, and the points before the clips are looked at.
// Moving a check changes which message the user gets.
TEST(MotionPathSet, Refusals) {
  auto with = [](std::vector<ClipId> ids, auto fn) {
    MotionPathSet a = path_on(std::move(ids));
    fn(a);
    return a;
  };
  // Too few points for a path, but the point itself lies inside the canvas, so the count alone
  // causes the refusal.
  const std::vector<mc::PathPoint> one_point = {pt(0.5f, 0.5f)};
  // One message covers x, y and handles. The accepted range is -2 to 3 on each axis, and NaN and
  // infinity are refused with the same text.
  const std::string canvas = "points are 0–1 of the canvas (a little past the edges is fine)";
  struct Case {
    const char* name;
    MotionPathSet args;
    std::string refused;
  };
  const Case cases[] = {
      {"no clips, before a bad start", with({}, [](auto& a) { a.start = 2; }),
       "clip_ids must list at least one item"},
      {"start 1.5 before bad points",
       with({cid(3)}, [&](auto& a) { a.start = 1.5f, a.points = one_point; }),
       "start must be 0–1 (got 1.5)"},
      {"end NaN", with({cid(3)}, [](auto& a) { a.end = nan; }), "end must be 0–1 (got NaN)"},
      {"end below 0", with({cid(3)}, [](auto& a) { a.end = -0.5f; }), "end must be 0–1 (got -0.5)"},
      {"one point, before the sound clip", with({cid(4)}, [&](auto& a) { a.points = one_point; }),
       "a motion path needs at least two points"},
      {"x past 3", with({cid(3)}, [](auto& a) { (*a.points)[1].x = 3.0001f; }), canvas},
      {"y below -2", with({cid(3)}, [](auto& a) { (*a.points)[0].y = -2.5f; }), canvas},
      {"a NaN handle", with({cid(3)}, [](auto& a) { (*a.points)[0].out = {{0.5f, nan}}; }), canvas},
      {"an infinite x",
       with({cid(3)}, [](auto& a) { (*a.points)[0].x = std::numeric_limits<float>::infinity(); }),
       canvas},
      {"duration 0", with({cid(3)}, [](auto& a) { a.duration = Time{}; }),
       "duration must be more than 0"},
      {"duration negative", with({cid(3)}, [](auto& a) { a.duration = Time::from_us(-1); }),
       "duration must be more than 0"},
      {"missing clip", with({cid(99)}, [](auto&) {}), "clip " + cid(99).to_string() + " not found"},
      {"locked lane", with({cid(6)}, [](auto&) {}),
       "lane Shapes #1 is locked: unlock it with lane_set_locked"},
      {"a music clip among good ones", with({cid(3), cid(4), cid(2)}, [](auto&) {}),
       "clip " + cid(4).to_string() + " isn't a layer that can move"},
      {"a colour layer", with({cid(5)}, [](auto&) {}),
       "clip " + cid(5).to_string() + " isn't a layer that can move"},
      {"a Film layer", with({cid(7)}, [](auto&) {}),
       "clip " + cid(7).to_string() + " isn't a layer that can move"},
      {"a change for a clip without a path",
       with({cid(8), cid(3)},
            [](auto& a) {
              // Without points the call is a change to an existing path. Clip 8 has one and could
              // take it, but clip 3 has none, so the whole call is refused.
              a.points.reset();
              a.easing = ma::Easing{ma::easing::Linear{}};
            }),
       "clip " + cid(3).to_string() + " has no motion path yet: give `points`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The project is built anew for each case, so no case sees the result of another.
    EXPECT_EQ(refusal(run(layers(), c.args)), c.refused);
  }
}

TEST(MotionPathSet, PointsAtTheOuterLimitsAreAccepted) {
  MotionPathSet a = path_on({cid(3)});
  // Both axes touch both limits, -2 and 3, in the points and in the handle. The refusal table has
  // the other side of the edge with x = 3.0001.
  a.points = {pt(-2, 3, std::array<float, 2>{3, -2}), pt(3, -2)};
  // 0 and 1 belong to the accepted range of `start` and `end`.
  a.start = 0;
  a.end = 1;
  const Result r = run(layers(), a);
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(changed(r->front()).after.motion_path->points, *a.points);
}

TEST(MotionPathSet, NewPathTakesTheGivenFieldsAndTheCanvasAspect) {
  Project tall = layers();
  tall.aspect = Aspect::tall();
  // The ids are given as 3, 2 while the project lists 2 before 3. The checks on `(*r)[0]` and
  // `(*r)[1]` below show that changes follow the order of `clip_ids`.
  MotionPathSet a = path_on({cid(3), cid(2)});
  a.closed = true;
  a.start = 0.75f;
  a.end = 0.25f;  // runs backwards
  a.duration = secs(2);
  a.repeat = mc::MotionRepeat::ping_pong;
  const Result r = run(tall, a);
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ(changed((*r)[0]).after.id, cid(3));
  EXPECT_EQ(changed((*r)[1]).after.id, cid(2));
  const mc::MotionPath& path = *changed((*r)[0]).after.motion_path;
  EXPECT_EQ(path.points, *a.points);
  EXPECT_TRUE(path.closed);
  // `smooth` and `orient` were left out of the call, so a new path has them off.
  EXPECT_FALSE(path.smooth);
  EXPECT_EQ(path.start, 0.75f);
  EXPECT_EQ(path.end, 0.25f);
  EXPECT_EQ(path.duration, secs(2));
  EXPECT_EQ(path.repeat, mc::MotionRepeat::ping_pong);
  EXPECT_FALSE(path.orient);
  // The path stores the canvas width divided by its height: 9 / 16 = 0.5625 here. The expected
  // value is divided as double and then narrowed, because EXPECT_EQ compares the floats exactly.
  EXPECT_EQ(path.aspect, static_cast<float>(9.0 / 16.0));

  // A custom canvas must go through the same division, 7 / 3 ≈ 2.3333, and not fall back to a
  // preset aspect.
  Project custom = layers();
  custom.aspect = Aspect::custom(7, 3);
  const Result c = run(custom, path_on({cid(3)}));
  ASSERT_TRUE(c) << refusal(c);
  EXPECT_EQ(changed(c->front()).after.motion_path->aspect, static_cast<float>(7.0 / 3.0));
}

TEST(MotionPathSet, ChangesKeepWhatIsLeftOutAndRemoveTakesThePathOff) {
  // No points are given, so this edits the path clip 8 already has.
  MotionPathSet easing;
  easing.clip_ids = {cid(8)};
  easing.easing = ma::Easing{ma::easing::Linear{}};
  easing.orient = true;
  const Result r = run(layers(), easing);
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 1u);
  // Starts from the same path as clip 8 and applies just the two edits. Comparing whole paths then
  // shows that the points and the remaining settings were not reset.
  mc::MotionPath want = two_point_path();
  want.easing = ma::easing::Linear{};
  want.orient = true;
  EXPECT_EQ(*changed(r->front()).after.motion_path, want);

  MotionPathSet off;
  off.clip_ids = {cid(8), cid(3)};  // 3 has no path: it passes and stays as it is
  off.remove = true;
  const Result removed = run(layers(), off);
  ASSERT_TRUE(removed) << refusal(removed);
  // Two clips named, one change: clip 3 had nothing to remove and does not appear in the result.
  ASSERT_EQ(removed->size(), 1u);
  EXPECT_EQ(changed(removed->front()).after.id, cid(8));
  EXPECT_FALSE(changed(removed->front()).after.motion_path);

  // When no named clip has a path, removal still succeeds, with an empty change list instead of a
  // refusal.
  off.clip_ids = {cid(3)};
  const Result nothing = run(layers(), off);
  ASSERT_TRUE(nothing) << refusal(nothing);
  EXPECT_TRUE(nothing->empty());
}

// =====================================================================================
// shape_draw_on_apply
// =====================================================================================

ShapeDrawOnApply draw(std::vector<ClipId> ids, DrawOnStyle style) {
  // Duration and start stay unset, so a test that does not fill them in exercises the defaults of
  // the style.
  ShapeDrawOnApply a;
  a.clip_ids = std::move(ids);
  a.style = style;
  return a;
}

// Times of a first and second key, measured from the start of the clip and not of the project. The
// defaulted comparison lets EXPECT_EQ check both ends at once.
struct Span {
  std::int64_t from, to;  // µs
  bool operator==(const Span&) const = default;
};

// The result is dereferenced straight away, so callers assert that it succeeded first. A missing
// change or a key count other than two records a failure and returns a zero span. ASSERT macros
// cannot be used here, because they return without a value.
Span progress_span(const Result& r, const ClipId& id) {
  for (const Change& c : *r)
    if (const auto* e = std::get_if<ch::ClipChanged>(&c); e && e->after.id == id) {
      const auto keys = keys_of(e->after, AnimProp::Progress);
      EXPECT_EQ(keys.size(), 2u);
      if (keys.size() == 2) return {keys[0].time.us, keys[1].time.us};
    }
  ADD_FAILURE() << "no change for " << id.to_string();
  return {};
}

// Time is shared in proportion to outline length. The rectangle weighs 2 × (100 + 50) = 300 and
// the line hypot(30, 40) = 50, 350 in all. Of 1,000,000 µs the line gets 50/350, which is 142,857,
// and the rectangle 300/350, which is 857,142. Both are cut to whole microseconds, so the second
// ends at 999,999.
TEST(ShapeDrawOnApply, WriteOnSharesTheTimeByOutlineLength) {
  // 100×50 px and a line in a 30×40 px box: weights 300 and 50.
  const Clip rect = boxed(shape_clip(1, 0, 4), 0.5f, 100.0f / 1920, 50.0f / 1080);
  const Clip line =
      boxed(shape_clip(2, 0, 4, mc::ShapeKind::line), 0.1f, 30.0f / 1920, 40.0f / 1080);
  // The rectangle is named first, yet the line writes first: position decides here, not the order
  // of the ids.
  ShapeDrawOnApply a = draw({cid(1), cid(2)}, DrawOnStyle::write_on);
  a.duration = secs(1);
  const Result r = run(project({rect, line}), a);
  ASSERT_TRUE(r) << refusal(r);
  // Same start: the line is further left, so it writes first.
  EXPECT_EQ(progress_span(r, cid(2)), (Span{0, 142'857}));
  EXPECT_EQ(progress_span(r, cid(1)), (Span{142'857, 142'857 + 857'142}));
  for (const Change& c : *r) {
    const Clip& after = changed(c).after;
    // Each shape is told to trim its outlines in turn, unlike the other styles, which KeysByStyle
    // expects to use `together`.
    EXPECT_EQ(shape_of(after).trim->order, mc::TrimOrder::one_by_one);
    // Linear keys keep an even pace across the handover from one shape to the next.
    for (const Keyframe& k : after.keyframes) EXPECT_EQ(k.easing, ma::Easing{ma::easing::Linear{}});
  }

  // Left to right reversed: the rectangle first.
  const Result swapped = run(project({boxed(rect, 0.0f, 100.0f / 1920, 50.0f / 1080), line}), a);
  ASSERT_TRUE(swapped) << refusal(swapped);
  // Moving the rectangle to x = 0 puts it left of the line at 0.1. The shares stay 857,142 and
  // 142,857; only the turns swap.
  EXPECT_EQ(progress_span(swapped, cid(1)), (Span{0, 857'142}));
  EXPECT_EQ(progress_span(swapped, cid(2)), (Span{857'142, 857'142 + 142'857}));
}

TEST(ShapeDrawOnApply, WriteOnWithoutDurationGivesEachLayerItsTurn) {
  // Three equal outlines: 0.8 s each, 2.4 s in all; a start of 0.5 s delays the first.
  Project p = project({shape_clip(1, 0, 5), shape_clip(2, 0, 5), shape_clip(3, 0, 5)});
  // Reads the clip number back from the last byte of its id, which places clips 1, 2 and 3 at x =
  // 0.1, 0.2 and 0.3. The expected turns then differ from the 3, 1, 2 order of the call.
  for (Clip& c : p.timeline.clips) c.transform.x = 0.1f * static_cast<float>(c.id.uuid.bytes[15]);
  ShapeDrawOnApply a = draw({cid(3), cid(1), cid(2)}, DrawOnStyle::write_on);
  // The start shifts the whole sequence once: 0.5 + 0.8 = 1.3 s, then 2.1 s, then 2.9 s. It is not
  // added again for each shape.
  a.start = Time::from_ms(500);
  const Result r = run(p, a);
  ASSERT_TRUE(r) << refusal(r);
  EXPECT_EQ(progress_span(r, cid(1)), (Span{500'000, 1'300'000}));
  EXPECT_EQ(progress_span(r, cid(2)), (Span{1'300'000, 2'100'000}));
  EXPECT_EQ(progress_span(r, cid(3)), (Span{2'100'000, 2'900'000}));
}

// Turns go by start time, so the order is 1, 3, 2. Each gets 900 / 3 = 300 ms. Clip 3 starts at
// 0.2 s and waits until 0.3 s, which is 100 ms in its own time. Clip 2 would be due at 0.6 s but
// does not exist until 3 s, so its keys begin at 0.
TEST(ShapeDrawOnApply, AShapeThatStartsLaterBeginsAtItsOwnStart) {
  // 1 at 0 s, 2 at 3 s (after the running time), 3 at 0.2 s (before it).
  Project p = project({shape_clip(1, 0, 5), shape_clip(2, 3, 5), shape_clip(3, 0.2, 5)});
  ShapeDrawOnApply a = draw({cid(1), cid(2), cid(3)}, DrawOnStyle::write_on);
  a.duration = Time::from_ms(900);
  const Result r = run(p, a);
  ASSERT_TRUE(r) << refusal(r);
  // Keys are in clip time: 3 waits for 1 and ends where 2 would have taken over.
  EXPECT_EQ(progress_span(r, cid(1)), (Span{0, 300'000}));
  EXPECT_EQ(progress_span(r, cid(3)), (Span{100'000, 400'000}));
  EXPECT_EQ(progress_span(r, cid(2)), (Span{0, 300'000}));
}

TEST(ShapeDrawOnApply, KeysByStyle) {
  struct Case {
    const char* name;
    DrawOnStyle style;
    double length;  // of the shape, s
    std::optional<Time> duration, start;
    // The property whose two keys are compared with `want`. Draw on uses Progress and draw off
    // uses TrimStart; for the fade it is Opacity, next to a separate Progress pair.
    AnimProp prop;
    Span want;
  };
  // Without a duration the animation lasts 1 s, and it never exceeds the shape. For draw off,
  // `start` counts back from the end: 3 s less 0.5 s ends at 2.5 s, so it begins at 1.5 s. The
  // fade begins at the latest of three times: the end of the draw, the start of the last quarter,
  // and half a second before the end. For 1.2 s these are 1.0, 0.9 and 0.7, giving 1.0; for 4 s
  // they are 1.0, 3.0 and 3.5, giving 3.5.
  const Case cases[] = {
      {"draw on, default 1 s", DrawOnStyle::draw_on, 4, {}, {}, AnimProp::Progress, {0, 1'000'000}},
      {"draw on after a start",
       DrawOnStyle::draw_on,
       4,
       secs(2),
       secs(1),
       AnimProp::Progress,
       {1'000'000, 3'000'000}},
      {"3 s on a 2 s shape draws over 2 s",
       DrawOnStyle::draw_on,
       2,
       secs(3),
       {},
       AnimProp::Progress,
       {0, 2'000'000}},
      {"draw off at the end",
       DrawOnStyle::draw_off,
       3,
       {},
       {},
       AnimProp::TrimStart,
       {2'000'000, 3'000'000}},
      {"draw off a start before the end",
       DrawOnStyle::draw_off,
       3,
       {},
       Time::from_ms(500),
       AnimProp::TrimStart,
       {1'500'000, 2'500'000}},
      {"fade: the later of the draw end and the last quarter",
       DrawOnStyle::draw_on_fade,
       1.2,
       {},
       {},
       AnimProp::Opacity,
       {1'000'000, 1'200'000}},
      {"fade: at most the last half second",
       DrawOnStyle::draw_on_fade,
       4,
       {},
       {},
       AnimProp::Opacity,
       {3'500'000, 4'000'000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip s = shape_clip(1, 0, c.length);
    // An opacity other than 1 shows that the fade starts from the layer's own value and not from
    // full opacity.
    s.transform.opacity = 0.8f;
    // An older key on the same property. If the command added to the keys instead of replacing
    // them, the count below would be three.
    s.keyframes = {key(c.prop, 100, 0.5f)};  // replaced
    ShapeDrawOnApply a = draw({cid(1)}, c.style);
    // An empty optional is passed on as it is, so the command picks the default and not this
    // table.
    a.duration = c.duration;
    a.start = c.start;
    const Result r = run(project({s}), a);
    ASSERT_TRUE(r && r->size() == 1) << refusal(r);
    const Clip& after = changed(r->front()).after;
    const auto keys = keys_of(after, c.prop);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ((Span{keys[0].time.us, keys[1].time.us}), c.want);
    // The single-shape styles ease in and out; write-on uses linear keys instead.
    EXPECT_EQ(keys[0].easing, ma::Easing{ma::easing::EaseInOut{}});
    if (c.prop == AnimProp::Opacity) {
      EXPECT_EQ(keys[0].value, 0.8f);
      EXPECT_EQ(keys[1].value, 0.0f);
      // The fade comes on top of the drawing, so the Progress pair must be there as well as the
      // Opacity pair.
      EXPECT_EQ(keys_of(after, AnimProp::Progress).size(), 2u);
    } else {
      // Progress and TrimStart both run from 0 to 1. The first reveals the outline and the second
      // removes it from its beginning.
      EXPECT_EQ(keys[0].value, 0.0f);
      EXPECT_EQ(keys[1].value, 1.0f);
    }
    // The stored trim spans the whole outline, from 0 to 1, so the visible part is left to the
    // keys.
    EXPECT_EQ(shape_of(after).trim, (mc::ShapeTrim{0, 1, 0, mc::TrimOrder::together}));
  }
}

TEST(ShapeDrawOnApply, Refusals) {
  auto with = [](std::vector<ClipId> ids, auto fn) {
    // The style is fixed to draw on, so the start case refers to the beginning of the layer and
    // not to its end.
    ShapeDrawOnApply a = draw(std::move(ids), DrawOnStyle::draw_on);
    fn(a);
    return a;
  };
  struct Case {
    const char* name;
    ShapeDrawOnApply args;
    std::string refused;
  };
  // The kind of clip is checked before the duration, and one text clip refuses a call that also
  // names a good shape. The last two cases mark the edge of `start`: -1 µs is refused, 0 is
  // accepted and expects an empty refusal.
  const Case cases[] = {
      {"no clips", with({}, [](auto& a) { a.duration = Time{}; }),
       "clip_ids must list at least one item"},
      {"a text clip before the duration",
       with({cid(3), cid(2)}, [](auto& a) { a.duration = Time{}; }),
       "clip " + cid(2).to_string() + " isn't a shape, pen path or line"},
      {"missing", with({cid(99)}, [](auto&) {}), "clip " + cid(99).to_string() + " not found"},
      {"locked", with({cid(6)}, [](auto&) {}),
       "lane Shapes #1 is locked: unlock it with lane_set_locked"},
      {"duration 0", with({cid(3)}, [](auto& a) { a.duration = Time{}; }),
       "duration must be more than 0"},
      {"start before the layer", with({cid(3)}, [](auto& a) { a.start = Time::from_us(-1); }),
       "start can't be before the layer starts"},
      {"start 0 is fine", with({cid(3)}, [](auto& a) { a.start = Time{}; }), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(layers(), c.args)), c.refused);
  }
}

// These lengths are the weights that write-on shares time by. Half of 1920×1080 is a 960×540 box,
// so a rectangle measures 2 × (960 + 540) = 3000 px. An arrow counts as the diagonal of its box,
// about 1101.5 px.
TEST(ShapeOutlineLength, ByShapeKind) {
  Clip path = boxed(shape_clip(1, 0, 1, mc::ShapeKind::path), 0, 0.5f, 0.5f);
  auto& s = std::get<mc::ShapeContent>(*path.content);
  // Two sides and the closing diagonal of a 10×10 view box. Stretched to 960×540 px they measure
  // 960 + 540 + 1101.5, about 2601.5, so each axis must be scaled on its own before measuring.
  s.path = "M0 0 L10 0 L10 10 Z";
  s.view_box = std::array<float, 4>{0, 0, 10, 10};
  // A path without data falls back to the perimeter of its box, 3000, so it still has a weight.
  Clip no_data = boxed(shape_clip(2, 0, 1, mc::ShapeKind::path), 0, 0.5f, 0.5f);
  const float w = 960, h = 540;
  EXPECT_FLOAT_EQ(
      qm_core::commands::clip::shape_outline_length(boxed(shape_clip(3), 0, 0.5f, 0.5f)), 3000);
  EXPECT_FLOAT_EQ(qm_core::commands::clip::shape_outline_length(
                      boxed(shape_clip(4, 0, 1, mc::ShapeKind::arrow), 0, 0.5f, 0.5f)),
                  std::hypot(w, h));
  EXPECT_NEAR(qm_core::commands::clip::shape_outline_length(path), w + h + std::hypot(w, h), 0.5);
  EXPECT_FLOAT_EQ(qm_core::commands::clip::shape_outline_length(no_data), 3000);
  // A clip that is not a shape has no outline and measures 0.
  EXPECT_EQ(qm_core::commands::clip::shape_outline_length(title(5, 0, 1)), 0);
}

// =====================================================================================
// magnifier_add and magnifier_set
// =====================================================================================

struct LensValues {
  // Tests fill this with brace lists, so the order of the fields is part of the contract: swapping
  // two floats would still compile and compare the wrong pair.
  float zoom, edge, refraction, dispersion, reflection, highlight, frost;
  mc::LensRing ring;
};

// Floats are compared exactly, since a look's values are expected unrounded. The light angle and
// the shadow are fixed here because the looks checked through this function share them.
void expect_look(const mc::Lens& lens, mc::LensLook look, const LensValues& v) {
  EXPECT_EQ(lens.look, look);
  EXPECT_EQ(lens.zoom, v.zoom);
  EXPECT_EQ(lens.edge, v.edge);
  EXPECT_EQ(lens.refraction, v.refraction);
  EXPECT_EQ(lens.dispersion, v.dispersion);
  EXPECT_EQ(lens.reflection, v.reflection);
  EXPECT_EQ(lens.highlight, v.highlight);
  EXPECT_EQ(lens.frost, v.frost);
  EXPECT_EQ(lens.ring, v.ring);
  EXPECT_EQ(lens.light_angle, -45.0f);
  EXPECT_EQ(lens.shadow, 0.5f);
}

// Returns a copy of the first added clip, so it may be called on a temporary result. On a refusal
// or a result without an added clip it records a failure and returns an empty clip, and the
// caller's own checks then fail as well.
Clip added(const Result& r) {
  EXPECT_TRUE(r) << refusal(r);
  if (r)
    for (const Change& c : *r)
      if (const auto* a = std::get_if<ch::ClipAdded>(&c)) return a->clip;
  ADD_FAILURE() << "no clip added";
  return {};
}

TEST(MagnifierAdd, StartAloneAddsAClearCircleInTheMiddle) {
  MagnifierAdd a;
  // The rest is left out: the length becomes 3 s, the shape a circle and the look clear.
  a.start = secs(1);
  const Clip m = added(run(project({}), a));
  EXPECT_EQ(m.label, "Magnifier");
  EXPECT_EQ(m.track, TrackKind::Shapes);
  EXPECT_EQ(m.start, secs(1));
  EXPECT_EQ(m.duration, secs(3));
  // Centred: (1 - 0.2) / 2 = 0.4. For a true circle on a 16:9 canvas the height is 0.2 × 16 / 9 ≈
  // 0.3556, so both sides are 384 px at 1920×1080, and y is (1 - 0.3556) / 2 ≈ 0.3222.
  EXPECT_FLOAT_EQ(m.transform.x, 0.4f);
  EXPECT_NEAR(m.transform.y, 0.3222, 1e-4);
  EXPECT_FLOAT_EQ(m.transform.width, 0.2f);
  EXPECT_NEAR(m.transform.height, 0.3556, 1e-4);
  const auto& s = shape_of(m);
  EXPECT_EQ(s.shape, mc::ShapeKind::ellipse);
  EXPECT_EQ(s.corner_radius, 0);
  ASSERT_TRUE(s.lens);
  // A default-constructed lens equals the clear look. `magnifiers()` and `with_magnifier()` build
  // on that.
  EXPECT_EQ(*s.lens, mc::Lens{});
  expect_look(*s.lens, mc::LensLook::clear,
              {2.0f, 0.22f, 0.55f, 0.30f, 0.35f, 0.55f, 0, mc::LensRing::none});
}

TEST(MagnifierAdd, LooksShapesAndChanges) {
  MagnifierAdd loupe;
  loupe.look = mc::LensLook::loupe;
  loupe.shape = LensShape::rounded;
  // Runs from -0.5 to 1.5 across the canvas. The box must be neither clamped to the edges nor
  // centred again.
  loupe.rect = CanvasRect{-0.5f, 0.1f, 2, 0.3f};  // used as given
  loupe.duration = secs(5);
  const Clip l = added(run(project({}), loupe));
  expect_look(*shape_of(l).lens, mc::LensLook::loupe,
              {2.4f, 0.14f, 0.45f, 0.2f, 0.3f, 0.55f, 0, mc::LensRing::metal});
  // There is no separate kind for a rounded lens: it is a rectangle with a corner radius of 28.
  EXPECT_EQ(shape_of(l).shape, mc::ShapeKind::rectangle);
  EXPECT_EQ(shape_of(l).corner_radius, 28);
  EXPECT_EQ(l.transform.x, -0.5f);
  EXPECT_EQ(l.transform.width, 2.0f);
  EXPECT_EQ(l.transform.height, 0.3f);
  EXPECT_EQ(l.duration, secs(5));

  MagnifierAdd frosted;
  frosted.look = mc::LensLook::frosted;
  // An amount without a colour still makes a tint, so the command supplies the colour checked
  // below.
  frosted.lens.tint_amount = 0.5f;
  frosted.lens.source = std::array<float, 2>{0.2f, 0.3f};
  // Copies the lens, because the clip it comes from is a temporary that ends with this statement.
  const mc::Lens f = *shape_of(added(run(project({}), frosted))).lens;
  expect_look(f, mc::LensLook::frosted,
              {2.0f, 0.35f, 0.6f, 0.15f, 0.25f, 0.45f, 0.7f, mc::LensRing::none});
  EXPECT_EQ(f.tint, (mc::LensTint{"#8EC5FF", 0.5f}));
  EXPECT_EQ(f.source, (std::array<float, 2>{0.2f, 0.3f}));

  Project tall = project({});
  tall.aspect = Aspect::tall();
  MagnifierAdd pill;
  pill.shape = LensShape::pill;
  // A colour without an amount gets 0.25, and its letters are stored in upper case.
  pill.lens.tint = "#a0b0c0";
  const Clip p = added(run(tall, pill));
  // On a 9:16 canvas a square 0.2 wide is 0.2 × 9 / 16 = 0.1125 high, and the pill takes 0.55 of
  // that, 0.061875. Centred, y is 0.5 - 0.0309 ≈ 0.4691.
  const float h = static_cast<float>(9.0 / 16.0) * 0.2f * 0.55f;
  EXPECT_FLOAT_EQ(p.transform.height, h);
  EXPECT_FLOAT_EQ(p.transform.y, 0.5f - h / 2);
  EXPECT_EQ(shape_of(p).corner_radius, 2000);
  EXPECT_EQ(shape_of(p).lens->tint, (mc::LensTint{"#A0B0C0", 0.25f}));
}

TEST(MagnifierAdd, Refusals) {
  struct Case {
    const char* name;
    // Holds the lens part alone, since each case differs in nothing else.
    mc::LensChange change;
    std::string refused;
  };
  auto change = [](auto fn) {
    mc::LensChange c;
    fn(c);
    return c;
  };
  // NaN compares false with both limits, so the edge check has to be written to refuse it and not
  // merely look for values below 0 or above 1.
  const Case cases[] = {
      {"zoom 5", change([](auto& c) { c.zoom = 5; }), "zoom must be 1–4"},
      {"a tint that isn't a colour", change([](auto& c) { c.tint = "blue"; }),
       "tint must be a colour \"#RRGGBB\""},
      {"a NaN edge", change([](auto& c) { c.edge = nan; }), "edge must be 0–1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MagnifierAdd a;
    a.lens = c.change;
    EXPECT_EQ(refusal(run(project({}), a)), c.refused);
  }
}

// 1: a Magnifier with a tint, a spot, cursor following and a line; 2: a title; 3: a plain
// shape; 4: a Magnifier on the locked Shapes lane 1.
Project magnifiers() {
  // The optional lens fields get values of their own here, so a test can tell a kept value from a
  // default. Zoom stays at the default 2, which the no-change case relies on.
  Clip m = shape_clip(1);
  mc::Lens lens;
  lens.tint = mc::LensTint{"#112233", 0.4f};
  lens.source = std::array<float, 2>{0.1f, 0.2f};
  lens.follow_cursor = true;
  lens.line = true;
  std::get<mc::ShapeContent>(*m.content).lens = lens;
  // Copies the finished Magnifier, so the lock is the one reason for clip 4 to be refused. The id
  // must change, or two clips would share it.
  Clip locked = m;
  locked.id = cid(4);
  locked.lane_index = 1;
  Project p = project({m, title(2, 0, 4), shape_clip(3), locked});
  lock(p, TrackKind::Shapes, 1);
  return p;
}

TEST(MagnifierSet, LookReplacesItsValuesAndGivenValuesWin) {
  MagnifierSet loupe;
  loupe.clip_id = cid(1);
  loupe.look = mc::LensLook::loupe;
  const Result r = run(magnifiers(), loupe);
  ASSERT_TRUE(r && r->size() == 1) << refusal(r);
  const mc::Lens l = *shape_of(changed(r->front()).after).lens;
  expect_look(l, mc::LensLook::loupe,
              {2.4f, 0.14f, 0.45f, 0.2f, 0.3f, 0.55f, 0, mc::LensRing::metal});
  // A look brings its own optics and ring but does not touch the tint, the source spot, cursor
  // following or the line.
  EXPECT_EQ(l.tint, (mc::LensTint{"#112233", 0.4f}));
  EXPECT_EQ(l.source, (std::array<float, 2>{0.1f, 0.2f}));
  EXPECT_TRUE(l.follow_cursor);
  EXPECT_TRUE(l.line);

  MagnifierSet frosted;
  frosted.clip_id = cid(1);
  frosted.look = mc::LensLook::frosted;
  // The frosted look has zoom 2.0; the explicit 3 must win, so the look is applied first and the
  // given values after it.
  frosted.lens.zoom = 3;
  // The field is an optional inside an optional: set but empty clears the spot, while leaving it
  // unset keeps it, as in the loupe call above.
  frosted.lens.source = std::optional<std::array<float, 2>>{};  // back to what is under it
  frosted.lens.tint = "#abcdef";
  const Result f = run(magnifiers(), frosted);
  ASSERT_TRUE(f && f->size() == 1) << refusal(f);
  const mc::Lens fl = *shape_of(changed(f->front()).after).lens;
  expect_look(fl, mc::LensLook::frosted,
              {3, 0.35f, 0.6f, 0.15f, 0.25f, 0.45f, 0.7f, mc::LensRing::none});
  EXPECT_FALSE(fl.source);
  // The new colour keeps the amount the lens already had, 0.4. The default of 0.25 is for a lens
  // without a tint.
  EXPECT_EQ(fl.tint, (mc::LensTint{"#ABCDEF", 0.4f}));

  MagnifierSet outline;
  outline.clip_id = cid(1);
  outline.shape = LensShape::pill;
  const Result o = run(magnifiers(), outline);
  ASSERT_TRUE(o && o->size() == 1) << refusal(o);
  // Changing the shape alone leaves the lens and the box as they are. The pill proportion of 0.55
  // used by `magnifier_add` is not applied to an existing Magnifier.
  const Clip& before = changed(o->front()).before;
  const Clip& after = changed(o->front()).after;
  EXPECT_EQ(shape_of(after).lens, shape_of(before).lens);
  EXPECT_EQ(shape_of(after).shape, mc::ShapeKind::rectangle);
  EXPECT_EQ(shape_of(after).corner_radius, 2000);
  EXPECT_EQ(after.transform, before.transform);

  MagnifierSet same;
  same.clip_id = cid(1);
  // The lens already has zoom 2, so the command succeeds without recording a change.
  same.lens.zoom = 2;
  const Result s = run(magnifiers(), same);
  ASSERT_TRUE(s) << refusal(s);
  EXPECT_TRUE(s->empty());
}

TEST(MagnifierSet, Refusals) {
  struct Case {
    const char* name;
    MagnifierSet args;
    std::string refused;
  };
  auto with = [](int id, auto fn) {
    MagnifierSet a;
    a.clip_id = cid(id);
    fn(a);
    return a;
  };
  // The clip is looked up before the lens values are checked, so a missing clip hides a bad zoom.
  // Choosing a look does not excuse the explicit values from their ranges.
  const Case cases[] = {
      {"missing, before a bad lens", with(99, [](auto& a) { a.lens.zoom = 5; }),
       "clip " + cid(99).to_string() + " not found"},
      {"a title", with(2, [](auto&) {}), "that layer isn't a Magnifier"},
      {"a shape without a lens", with(3, [](auto&) {}), "that layer isn't a Magnifier"},
      {"zoom 5", with(1, [](auto& a) { a.lens.zoom = 5; }), "zoom must be 1–4"},
      {"zoom 5 over a look",
       with(1, [](auto& a) { a.look = mc::LensLook::bubble, a.lens.zoom = 5; }),
       "zoom must be 1–4"},
      {"a bad tint", with(1, [](auto& a) { a.lens.tint = "#12345"; }),
       "tint must be a colour \"#RRGGBB\""},
      {"a tint amount above 1", with(1, [](auto& a) { a.lens.tint_amount = 1.5f; }),
       "tint_amount must be 0–1"},
      {"locked lane", with(4, [](auto& a) { a.lens.zoom = 3; }),
       "lane Shapes #1 is locked: unlock it with lane_set_locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(magnifiers(), c.args)), c.refused);
  }
}

// =====================================================================================
// clip_unlink
// =====================================================================================

// 1 and 2 linked, 3 and 4 linked, 5 alone, 6 linked with 1 on the locked Titles lane 1.
Project pairs(bool with_locked) {
  // The second argument of `linked` is the link number: clips 1 and 2 share link 1, clips 3 and 4
  // share link 2.
  std::vector<Clip> clips = {
      linked(clip(1, TrackKind::Screen, 0, 5), 1),
      linked(clip(2, TrackKind::Microphone, 0, 5, ClipKind::MicrophoneAudio), 1),
      linked(clip(3, TrackKind::Screen, 6, 2), 2),
      linked(clip(4, TrackKind::Camera, 6, 2, ClipKind::CameraVideo), 2),
      clip(5, TrackKind::Screen, 9, 1)};
  // The extra title joins link 1 on a lane that is then locked, so unlinking clip 1 would also
  // have to change a clip that must not change.
  if (with_locked) {
    Clip t = linked(title(6, 0, 5), 1);
    t.lane_index = 1;
    clips.push_back(t);
  }
  Project p = project(std::move(clips));
  if (with_locked) lock(p, TrackKind::Titles, 1);
  return p;
}

TEST(ClipUnlink, NamingOneClipUnlinksEveryClipOfItsLink) {
  ClipUnlink a;
  // One id of a pair is enough, and the unknown id is passed over because the other one is linked.
  a.clip_ids = {cid(2), cid(99)};
  const Result r = run(pairs(false), a);
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 2u);
  const Project after = applied(pairs(false), *r);
  EXPECT_FALSE(find(after, cid(1)).link);
  EXPECT_FALSE(find(after, cid(2)).link);
  EXPECT_EQ(find(after, cid(3)).link, lid(2));
  EXPECT_EQ(find(after, cid(4)).link, lid(2));

  // One id from each pair reaches both links, so 2 + 2 = 4 clips change.
  a.clip_ids = {cid(4), cid(1)};
  const Result both = run(pairs(false), a);
  ASSERT_TRUE(both) << refusal(both);
  EXPECT_EQ(both->size(), 4u);
}

TEST(ClipUnlink, Refusals) {
  struct Case {
    const char* name;
    std::vector<ClipId> ids;
    bool with_locked;
    std::string refused;
  };
  // An unknown id gives the same message as an unlinked clip, as nothing linked is left to act on.
  // In the last case the lane of clip 1 is open; the refusal comes from clip 6 in the same link.
  const Case cases[] = {
      {"an unlinked clip and an unknown id", {cid(5), cid(99)}, false, "those clips aren't linked"},
      {"no ids", {}, false, "those clips aren't linked"},
      {"a linked clip on a locked lane",
       {cid(1)},
       true,
       "lane Titles #1 is locked: unlock it with lane_set_locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipUnlink a;
    a.clip_ids = c.ids;
    EXPECT_EQ(refusal(run(pairs(c.with_locked), a)), c.refused);
  }
}

// =====================================================================================
// clip_set_emoji
// =====================================================================================

using qm_core::logic::EmojiEntry;

// The two flags say whether an emoji has skin tones and whether it can move: thumbs-up has tones,
// fire can move and the party popper has neither. The Refusals test reads entry 0 as thumbs-up, so
// the order matters.
const std::vector<EmojiEntry>& catalogue() {
  static const std::vector<EmojiEntry> entries = {
      {{"thumbs-up", "Thumbs up", {"hand"}, "T"}, true, false},
      {{"fire", "Fire", {"hot"}, "F"}, false, true},
      {{"party-popper", "Party popper", {"party"}, "P"}, false, false},
  };
  return entries;
}

// Built once on first use and handed out by reference. The preset id and the page text match the
// moving clip in `emoji_layers()`, so that clip counts as an emoji made by this player.
const qm_core::logic::CodeLibrary& player_library() {
  static const qm_core::logic::CodeLibrary library = [] {
    qm_core::logic::CodeLibrary l;
    qm_core::logic::CodePreset p;
    p.id = "emoji-player";
    p.name = "Emoji player";
    p.duration_ms = 3000;
    l.presets.push_back(p);
    l.files["emoji-player.html"] = "<div>{{emoji}}</div>";
    return l;
  }();
  return library;
}

// Calls the command body directly with the small catalogue and player above. `run` takes the
// built-in catalogue instead, so the two can answer differently for the same emoji.
Result set_emoji(const Project& p, const ClipSetEmoji& a) {
  return qm_core::commands::clip::emoji_layer::set_emoji(p, a, catalogue(), player_library());
}

// The media number is separate from the clip number, which lets clips 2 and 3 show the same
// picture.
Clip picture(int n, int media_n, double start) {
  Clip c = with_media(clip(n, TrackKind::Images, start, 2, ClipKind::Image), media_n);
  c.content = ClipContent(mc::ImageContent{});
  return c;
}

// The path is what marks a picture as an emoji and carries its look and id, as in
// `qm:emoji/3d/fire`. Clip 7 uses a path that merely begins alike and must not be taken for one.
MediaRef emoji_media(int n, std::string path) {
  MediaRef m = media(n, MediaKind::image, {});
  m.path = std::move(path);
  return m;
}

// 1: a labelled 3d thumbs up; 2 and 3: one party popper picture; 4: a title; 5: a 3d fire
// picture; 6: a moving fire; 7: a picture of an ordinary file.
Project emoji_layers() {
  Clip thumb = picture(1, 1, 0);
  thumb.label = "My thumb";
  Clip player = clip(6, TrackKind::Shapes, 0, 2, ClipKind::Shape);
  // A moving emoji is a code layer, not a picture: its id and turn are held as variables of the
  // player page and it has no media.
  player.content = ClipContent(mc::CodeContent{
      "<div>{{emoji}}</div>", {{"emoji", "fire"}, {"turn", "0"}}, "emoji-player", {}});
  return project(
      {thumb, picture(2, 2, 3), picture(3, 2, 6), title(4, 0, 2), picture(5, 5, 9), player,
       picture(7, 7, 12)},
      {emoji_media(1, "qm:emoji/3d/thumbs-up"), emoji_media(2, "qm:emoji/3d/party-popper"),
       emoji_media(5, "qm:emoji/3d/fire"), emoji_media(7, "qm:emoji-not/3d/fire")});
}

ClipSetEmoji set_on(int id, auto fn) {
  ClipSetEmoji a;
  a.clip_id = cid(id);
  fn(a);
  return a;
}

// Leaves `turn` at its default; `turned` below sets it for the one case that needs it.
qm_core::logic::EmojiSettings emoji_settings(std::string id, em::EmojiLook look, bool moving,
                                             std::optional<em::SkinTone> tone = {}) {
  qm_core::logic::EmojiSettings s;
  s.id = std::move(id);
  s.look = look;
  s.moving = moving;
  s.tone = tone;
  return s;
}

// Each call changes some settings, and the rest come from what the clip already shows. The result
// is then adjusted to what the emoji can do.
TEST(ClipSetEmoji, MergedSettings) {
  struct Case {
    const char* name;
    ClipSetEmoji args;
    qm_core::logic::EmojiSettings want;
  };
  auto turned = [](qm_core::logic::EmojiSettings s, float turn) {
    s.turn = turn;
    return s;
  };
  // A moving emoji is a colour one. Asking for movement turns 3d into colour, asking for 3d alone
  // stops the movement, and when both are given movement wins. Spaces around the emoji id are
  // ignored, and a tone the new emoji lacks is dropped without a refusal.
  const Case cases[] = {
      {"moving makes a 3d emoji colour", set_on(5, [](auto& a) { a.moving = true; }),
       emoji_settings("fire", em::EmojiLook::color, true)},
      {"3d alone stops a moving emoji", set_on(6, [](auto& a) { a.look = em::EmojiLook::three_d; }),
       emoji_settings("fire", em::EmojiLook::three_d, false)},
      {"3d with moving stays colour and moving",
       set_on(6, [](auto& a) { a.look = em::EmojiLook::three_d, a.moving = true, a.turn = 20; }),
       turned(emoji_settings("fire", em::EmojiLook::color, true), 20)},
      {"a tone", set_on(1, [](auto& a) { a.tone = "dark"; }),
       emoji_settings("thumbs-up", em::EmojiLook::three_d, false, em::SkinTone::dark)},
      {"another emoji drops a tone it lacks",
       set_on(1, [](auto& a) { a.emoji = " party-popper ", a.tone = "medium"; }),
       emoji_settings("party-popper", em::EmojiLook::three_d, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Project start = emoji_layers();
    const Result r = set_emoji(start, c.args);
    ASSERT_TRUE(r) << refusal(r);
    const Project after = applied(start, *r);
    // Reads the settings back from the finished clip, so the stored picture path or player
    // variables must describe the emoji fully and not just the change itself.
    EXPECT_EQ(qm_core::logic::emoji_settings_of_clip(after, find(after, c.args.clip_id)), c.want);
  }
}

TEST(ClipSetEmoji, LabelAndPictureCleanUp) {
  const Project start = emoji_layers();
  // Collects the media taken out of the project. The result is dereferenced, so each caller
  // asserts success first.
  auto removed = [](const Result& r) {
    std::vector<MediaId> ids;
    for (const Change& c : *r)
      if (const auto* m = std::get_if<ch::MediaRemoved>(&c)) ids.push_back(m->media.id);
    return ids;
  };

  // The clip's own label stays while the emoji does.
  const Result toned = set_emoji(start, set_on(1, [](auto& a) { a.tone = "light"; }));
  ASSERT_TRUE(toned) << refusal(toned);
  EXPECT_EQ(find(applied(start, *toned), cid(1)).label, "My thumb");
  EXPECT_EQ(removed(toned), std::vector<MediaId>{mid(1)});  // the untoned picture is unused now

  const Result other = set_emoji(start, set_on(1, [](auto& a) { a.emoji = "fire"; }));
  ASSERT_TRUE(other) << refusal(other);
  const Project after = applied(start, *other);
  // A different emoji replaces even a label the user wrote, since the old text described the old
  // picture.
  EXPECT_EQ(find(after, cid(1)).label, "Fire");
  EXPECT_EQ(removed(other), std::vector<MediaId>{mid(1)});
  EXPECT_FALSE(qm_core::model::project::find_media(after, mid(1)));

  // Clip 3 still shows the party popper.
  const Result shared = set_emoji(start, set_on(2, [](auto& a) { a.emoji = "thumbs-up"; }));
  ASSERT_TRUE(shared) << refusal(shared);
  // Media 2 may only go once no clip shows it.
  EXPECT_TRUE(removed(shared).empty());
  const Project kept = applied(start, *shared);
  EXPECT_TRUE(qm_core::model::project::find_media(kept, mid(2)));
  EXPECT_EQ(find(kept, cid(2)).media_id, find(kept, cid(1)).media_id);  // the same picture again

  // A moving emoji leaves its picture behind: it goes when nothing else shows it.
  const Result moving = set_emoji(start, set_on(5, [](auto& a) { a.moving = true; }));
  ASSERT_TRUE(moving) << refusal(moving);
  EXPECT_EQ(removed(moving), std::vector<MediaId>{mid(5)});
}

TEST(ClipSetEmoji, Refusals) {
  // Takes the message from the lookup itself, so the case checks that the command passes it on and
  // does not repeat its wording here.
  const std::string unknown = qm_core::logic::emoji_lookup(catalogue(), "nope").error().message();
  struct Case {
    const char* name;
    ClipSetEmoji args;
    std::string refused;
  };
  // Unlike `magnifier_set`, a call without effect is refused here with "nothing changed". That
  // includes a tone the emoji cannot take when nothing else was asked for, because the tone is
  // dropped before the comparison.
  const Case cases[] = {
      {"missing", set_on(99, [](auto&) {}), "clip " + cid(99).to_string() + " not found"},
      {"a title", set_on(4, [](auto& a) { a.emoji = "fire"; }), "that layer isn't an emoji"},
      {"a picture that isn't an emoji", set_on(7, [](auto& a) { a.emoji = "fire"; }),
       "that layer isn't an emoji"},
      {"an unknown emoji", set_on(1, [](auto& a) { a.emoji = "nope"; }), unknown},
      {"a tone that isn't one", set_on(1, [](auto& a) { a.tone = "green"; }),
       "tone is default, light, medium_light, medium, medium_dark, dark"},
      {"default on a layer without a tone", set_on(1, [](auto& a) { a.tone = "default"; }),
       "nothing changed"},
      {"a tone the emoji lacks, and nothing else", set_on(2, [](auto& a) { a.tone = "dark"; }),
       "nothing changed"},
      {"the same values", set_on(5, [](auto& a) { a.look = em::EmojiLook::three_d, a.turn = 0; }),
       "nothing changed"},
      {"movement the emoji lacks", set_on(1, [](auto& a) { a.moving = true; }),
       qm_core::logic::emoji_settings_check(catalogue(), catalogue()[0],
                                            emoji_settings("thumbs-up", em::EmojiLook::color, true))
           .error()
           .message()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(set_emoji(emoji_layers(), c.args)), c.refused);
  }
  // The built-in catalogue's thumbs-up comes in skin tones, so the command takes the tone.
  EXPECT_EQ(refusal(run(emoji_layers(), set_on(1, [](auto& a) { a.tone = "dark"; }))), "");
}

// =====================================================================================
// Through the command envelope, and the round trip
// =====================================================================================

TEST(PathTools, CommandsReadFromJsonReachTheirBodies) {
  // The id with its JSON quotes, ready to be joined into the texts below.
  const std::string three = "\"" + cid(3).to_string() + "\"";
  struct Case {
    std::string text;
    std::string refused;
  };
  // The refused cases show that a value from the text reaches the checks in the command body and
  // is not replaced by a default. Lens values such as `zoom` stand directly among the arguments in
  // JSON, although the C++ struct keeps them in `lens`.
  const Case cases[] = {
      {R"({"command":"motion_path_set","args":{"clip_ids":[)" + three +
           R"(],"points":[{"x":0,"y":0},{"x":1,"y":1,"out":[0.5,0]}],"repeat":"loop"}})",
       ""},
      {R"({"command":"motion_path_set","args":{"clip_ids":[)" + three + R"(],"start":1.5}})",
       "start must be 0–1 (got 1.5)"},
      {R"({"command":"shape_draw_on_apply","args":{"clip_ids":[)" + three +
           R"(],"style":"draw_off","duration":0}})",
       "duration must be more than 0"},
      {R"({"command":"magnifier_add","args":{"start":0,"look":"bubble","zoom":3}})", ""},
      {R"({"command":"magnifier_set","args":{"clip_id":)" + three + R"(,"zoom":3}})",
       "that layer isn't a Magnifier"},
      {R"({"command":"clip_unlink","args":{"clip_ids":[)" + three + R"(]}})",
       "those clips aren't linked"},
  };
  for (const Case& c : cases) {
    // The JSON text serves as the name of the case.
    SCOPED_TRACE(c.text);
    const auto call = qm_test::read_same<CommandCall>(c.text);
    EXPECT_EQ(refusal(call.apply(layers())), c.refused);
  }
}

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// `layers()` has no Magnifier, so shape 3 gets a default lens, which is the clear look. The clips
// are searched by id, so their order in the timeline does not matter.
Project with_magnifier() {
  Project p = layers();
  for (Clip& c : p.timeline.clips)
    if (c.id == cid(3)) std::get<mc::ShapeContent>(*c.content).lens = mc::Lens{};
  return p;
}

// Each row holds a name, a function that builds the starting project and a function that builds
// the calls to run on it. Functions give each use a project and calls of its own.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"motion_path_set_new_and_changed", layers,
       [] {
         // Clip 3 has no path and clip 8 has one, so a single call covers both creating and
         // replacing.
         MotionPathSet a = path_on({cid(3), cid(8)});
         a.smooth = true;
         return std::vector{command(CommandCall{a})};
       }},
      {"motion_path_set_remove", layers,
       [] {
         MotionPathSet a;
         a.clip_ids = {cid(8)};
         a.remove = true;
         return std::vector{command(CommandCall{a})};
       }},
      {"shape_draw_on_apply_write_on", layers,
       [] { return std::vector{command(CommandCall{draw({cid(3)}, DrawOnStyle::write_on)})}; }},
      {"magnifier_add_then_draw_on", layers,
       [] {
         // Two calls in one row: the first adds a clip and the second edits shape 3, so the row
         // covers a sequence and not just one step.
         MagnifierAdd a;
         a.look = mc::LensLook::liquid;
         return std::vector{command(CommandCall{a}),
                            command(CommandCall{draw({cid(3)}, DrawOnStyle::draw_on_fade)})};
       }},
      {"magnifier_set_look_and_shape", with_magnifier,
       [] {
         // Clip 3 is a Magnifier only in the project from `with_magnifier`; in `layers` this call
         // would be refused.
         MagnifierSet a;
         a.clip_id = cid(3);
         a.look = mc::LensLook::bubble;
         a.shape = LensShape::circle;
         return std::vector{command(CommandCall{a})};
       }},
      {"clip_set_emoji_to_a_moving_one", emoji_layers,
       [] {
         // An edit written by hand instead of a CommandCall, so that it goes through the local
         // `set_emoji` with the small catalogue. The clip turns from a picture into a code layer,
         // and picture 1 loses its last user.
         return std::vector{qm_core::edit::EditCall{"Change emoji", [](const Project& p) {
                                                      return set_emoji(p, set_on(1, [](auto& a) {
                                                                         a.emoji = "fire";
                                                                         a.moving = true;
                                                                       }));
                                                    }}};
       }},
      {"clip_set_emoji_new_picture", emoji_layers,
       [] {
         // Clip 3 still shows the party popper, so picture 2 stays while the toned thumbs-up needs
         // a picture the project does not have yet.
         return std::vector{qm_core::edit::EditCall{"Change emoji", [](const Project& p) {
                                                      return set_emoji(p, set_on(2, [](auto& a) {
                                                                         a.emoji = "thumbs-up";
                                                                         a.tone = "medium";
                                                                       }));
                                                    }}};
       }},
      {"clip_unlink_a_pair", [] { return pairs(false); },
       [] {
         ClipUnlink a;
         // Clip 2 is not named but shares the link, so the round trip covers changes to both
         // clips.
         a.clip_ids = {cid(1)};
         return std::vector{command(CommandCall{a})};
       }},
  };
  return table;
}

QM_ROUND_TRIP_ROWS(PathTools, rows);

}  // namespace commands_path_tools_test
