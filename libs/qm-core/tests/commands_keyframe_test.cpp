// Keyframes set, added, deleted and retimed, expressions, layer resets and a group's own keys:
// the value ranges, the refusals (pinned exactly, since people and agents read them) and where
// retimed keys land.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_group_motion.hpp"
#include "qm/core/commands/clip/keyframes.hpp"
#include "logic/key_retime.hpp"
#include "qm/core/commands/command_call.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_keyframe_test {

using namespace qm_test::clips;
namespace mc = qm_core::model::clip;
namespace ma = qm_core::model::animation;
namespace kf = qm_core::commands::clip::keyframes;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_group_motion::ClipGroupKeyframes;
using qm_core::logic::KeyRetime;

// The range tests need both non-finite kinds, because infinity still compares as larger or smaller
// than a bound while NaN fails any ordered comparison and could slip through a plain min and max
// test.
const float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::numeric_limits<float>::quiet_NaN();

Clip with_keys(Clip c, std::vector<Keyframe> keys) {
  c.keyframes = std::move(keys);
  return c;
}

// Replaces whatever group the clip had with a fresh one that holds just the id, so its parts list
// starts empty until a test fills it.
Clip grouped(Clip c, int group) {
  c.group = mc::ClipGroup{};
  c.group->id = gid(group);
  return c;
}

// Takes the state after the i-th change of a result. A refusal or a missing change is recorded as
// a non-fatal failure and an empty clip comes back, since gtest's fatal assertions can't be used
// in a function that returns a value. Callers therefore carry on with a default clip.
Clip after_of(const Result& r, std::size_t i = 0) {
  // The error test must come first: a refused result holds no list whose size could be read.
  if (!r || r->size() <= i) {
    ADD_FAILURE() << "no change " << i << (r ? "" : ": " + r.error().message());
    return Clip{};
  }
  return changed((*r)[i]).after;
}

// Pairs each key's property with its time in microseconds, in list order and without sorting, so
// one comparison checks both which keys are left and how they were ordered. The key() fixture
// takes milliseconds, so 1000 there shows up as 1000000 here.
std::vector<std::pair<AnimProp, std::int64_t>> times_of(const std::vector<Keyframe>& keys) {
  std::vector<std::pair<AnimProp, std::int64_t>> out;
  for (const Keyframe& k : keys) out.emplace_back(k.property, k.time.us);
  return out;
}

// ---- value ranges ----

TEST(KeyframeValueCheck, RangesAndTheirBounds) {
  struct Case {
    AnimProp property;
    float value;
    std::optional<CoreError> error;
  };
  const CoreError not_number = CoreError::invalid("keyframe values must be numbers");
  // Non-finite values get their own refusal, ahead of the range one: infinity is refused even for
  // x, which takes 1e9. Bounds are inclusive, so 0.95 passes for the left crop and 0.96 doesn't.
  // Width has a floor of 0 but no ceiling, which the error writes as the ∞ sign.
  const Case cases[] = {
      {AnimProp::X, kInf, not_number},
      {AnimProp::Opacity, kNan, not_number},
      {AnimProp::X, 1e9f, std::nullopt},
      {AnimProp::Opacity, 1, std::nullopt},
      {AnimProp::Opacity, 1.2f, CoreError::out_of_range("value", 0.0f, 1.0f, 1.2f)},
      {AnimProp::Width, -1, CoreError{qm_core::edit::error::OutOfRange{"value", "0", "∞", "-1"}}},
      {AnimProp::Width, 1e30f, std::nullopt},
      {AnimProp::Exposure, -150, CoreError::out_of_range("value", -100.0f, 100.0f, -150.0f)},
      {AnimProp::CropLeft, 0.95f, std::nullopt},
      {AnimProp::CropLeft, 0.96f, CoreError::out_of_range("value", 0.0f, 0.95f, 0.96f)},
      {AnimProp::Weight, 99, CoreError::out_of_range("value", 100.0f, 900.0f, 99.0f)},
      {AnimProp::Tracking, -0.5f, std::nullopt},
      {AnimProp::Vignette, 100.5f, CoreError::out_of_range("value", 0.0f, 100.0f, 100.5f)},
  };
  for (const Case& c : cases) {
    const auto got = qm_core::logic::check_keyframe_value(c.property, c.value);
    if (c.error) {
      ASSERT_FALSE(got) << static_cast<int>(c.property) << " " << c.value;
      EXPECT_EQ(got.error(), *c.error) << got.error().message();
    } else {
      EXPECT_TRUE(got) << static_cast<int>(c.property) << " " << c.value;
    }
  }
  // The error carries its numbers as text, so their form is pinned too: whole bounds print without
  // decimals, and 1.2f prints as 1.2 rather than with the extra digits of its nearest float.
  const auto opacity = qm_core::logic::check_keyframe_value(AnimProp::Opacity, 1.2f);
  const auto& range = std::get<qm_core::edit::error::OutOfRange>(opacity.error());
  EXPECT_EQ(range.min, "0");
  EXPECT_EQ(range.max, "1");
  EXPECT_EQ(range.got, "1.2");
}

// ---- keyframe_set, keyframe_add, keyframe_delete ----

TEST(KeyframeSet, SortsStablyReplacesThePropertyAndRefusesABadKey) {
  // The opacity key at 500 ms is there to be replaced and the x key at 1 s to survive: three new
  // keys plus that one give the four expected below.
  Project p = project(
      {with_keys(title(1, 1, 4), {key(AnimProp::Opacity, 500, 0.5f), key(AnimProp::X, 1000, 3)})});
  kf::KeyframeSet a;
  a.clip_ids = {cid(1)};
  a.property = AnimProp::Opacity;
  // Given out of time order on purpose, with two keys at 1 s that differ in value alone.
  a.keys = {{secs(2), 0.1f, {}}, {secs(1), 0.5f, {}}, {secs(1), 0.6f, {}}};
  const Clip after = after_of(kf::run(p, a));
  ASSERT_EQ(after.keyframes.size(), 4u);
  // At 1 s the x key comes first by property order, then the two new keys in their given order.
  EXPECT_EQ(times_of(after.keyframes),
            (std::vector<std::pair<AnimProp, std::int64_t>>{{AnimProp::X, 1000000},
                                                            {AnimProp::Opacity, 1000000},
                                                            {AnimProp::Opacity, 1000000},
                                                            {AnimProp::Opacity, 2000000}}));
  // Keys equal in time and property are both kept, in the order given. An unstable sort could swap
  // 0.5 and 0.6.
  EXPECT_EQ(after.keyframes[1].value, 0.5f);
  EXPECT_EQ(after.keyframes[2].value, 0.6f);

  // Two of these keys are bad. The refusal names 7, the first bad one in the given order, and not
  // the NaN after it.
  a.keys = {{secs(0), 0.1f, {}}, {secs(1), 7, {}}, {secs(2), kNan, {}}};
  EXPECT_EQ(kf::run(p, a).error(), CoreError::out_of_range("value", 0.0f, 1.0f, 7.0f));

  // An empty list isn't refused: it removes the property's keys and leaves those of other
  // properties alone.
  a.keys.clear();
  EXPECT_EQ(times_of(after_of(kf::run(p, a)).keyframes),
            (std::vector<std::pair<AnimProp, std::int64_t>>{{AnimProp::X, 1000000}}));
}

TEST(KeyframeAdd, ReplacesTheKeyAtThatTimeUnlocked) {
  // The key at 1 s starts out locked. Adding at that same time and property overwrites it, so the
  // count stays at two, and the new key comes out unlocked.
  Project p = project(
      {with_keys(title(1, 1, 4), {key(AnimProp::X, 1000, 3, true), key(AnimProp::X, 2000, 4)})});
  kf::KeyframeAdd a;
  a.clip_id = cid(1);
  a.property = AnimProp::X;
  a.time = secs(1);
  a.value = 9;
  a.easing = ma::easing::Linear{};
  const Clip after = after_of(kf::run(p, a));
  ASSERT_EQ(after.keyframes.size(), 2u);
  EXPECT_EQ(after.keyframes[0].time, secs(1));
  EXPECT_EQ(after.keyframes[0].value, 9);
  EXPECT_FALSE(after.keyframes[0].locked);
  EXPECT_EQ(after.keyframes[0].easing, ma::Easing{ma::easing::Linear{}});

  a.property = AnimProp::Opacity;
  a.value = 2;
  EXPECT_EQ(kf::run(p, a).error(), CoreError::out_of_range("value", 0.0f, 1.0f, 2.0f));
  // The value is made valid again, so the missing clip is the one thing left to refuse.
  a.value = 1;
  a.clip_id = cid(9);
  EXPECT_EQ(kf::run(p, a).error(), CoreError::not_found("clip", cid(9)));
}

TEST(KeyframeDelete, ExactTimeOnlyLockedKeysToo) {
  Project p = project(
      {with_keys(title(1, 1, 4), {key(AnimProp::X, 1000, 3, true), key(AnimProp::Y, 1000, 4)})});
  kf::KeyframeDelete d;
  d.clip_id = cid(1);
  d.property = AnimProp::X;
  // One microsecond past the key is already a miss, as times must match exactly with no tolerance.
  d.time = Time::from_us(1'000'001);
  EXPECT_EQ(kf::run(p, d).error().message(), "no keyframe for that property at that time");
  // The x key is locked and is deleted all the same. The y key at the same time stays, because the
  // property has to match as well.
  d.time = secs(1);
  EXPECT_EQ(times_of(after_of(kf::run(p, d)).keyframes),
            (std::vector<std::pair<AnimProp, std::int64_t>>{{AnimProp::Y, 1000000}}));

  d.clip_id = cid(7);
  EXPECT_EQ(kf::run(p, d).error(), CoreError::not_found("clip", cid(7)));
  // A lock on the lane does refuse the delete, unlike the lock on a key. The clip id goes back to
  // an existing clip so that the lookup doesn't fail first.
  lock(p, TrackKind::Titles, 0);
  d.clip_id = cid(1);
  EXPECT_EQ(kf::run(p, d).error(), CoreError::lane_locked(TrackKind::Titles, 0));
}

// ---- clip_set_expressions ----

TEST(ClipSetExpressions, RangeChecks) {
  namespace ex = ma::expression;
  // One text serves every refusal in the table, including the ones for an amount that isn't
  // finite.
  const std::string refusal_text =
      "expression out of range: frequency 0–60 a second, period at least 10 ms";
  auto wiggle = [](float amount, float frequency) {
    ex::Wiggle w;
    w.amount = amount;
    w.frequency = frequency;
    return ma::Expression{w};
  };
  auto oscillate = [](float amount, std::int64_t period_us) {
    ex::Oscillate o;
    o.amount = amount;
    o.period = Time::from_us(period_us);
    // Since every oscillate case carries this NaN, the one that passes also proves that the phase
    // isn't checked.
    o.phase = kNan;  // never looked at
    return ma::Expression{o};
  };
  struct Case {
    ma::Expression e;
    bool passes;
  };
  // The limits themselves are allowed: 0 and 60 pass for frequency, and 10,000 µs, exactly 10 ms,
  // passes for the period while 9,999 µs fails.
  const Case cases[] = {
      {wiggle(5, 60), true},
      {wiggle(5, 60.5f), false},
      {wiggle(5, 0), true},
      {wiggle(5, -0.1f), false},
      {wiggle(5, kNan), false},
      {wiggle(kInf, 2), false},
      {oscillate(1, 10'000), true},
      {oscillate(1, 9'999), false},
      {oscillate(kNan, 1'000'000), false},
      {ma::Expression{ex::Loop{}}, true},
  };
  Project p = project({title(1, 1, 4)});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    kf::ClipSetExpressions a;
    a.clip_ids = {cid(1)};
    // A valid loop goes first, so a bad expression is caught only if the check goes past the first
    // entry. When both are valid, both must reach the clip.
    a.expressions = {ma::Expression{ex::Loop{}}, cases[i].e};
    const Result r = kf::run(p, a);
    EXPECT_EQ(refusal(r), cases[i].passes ? "" : refusal_text) << "case " << i;
    if (cases[i].passes) {
      EXPECT_EQ(after_of(r).expressions.size(), 2u) << "case " << i;
    }
  }
  // Default arguments have no clips, which is refused. An empty expression list is allowed, and
  // further down it clears what the clip had.
  kf::ClipSetExpressions none;
  EXPECT_EQ(refusal(kf::run(p, none)), "clip_ids must list at least one item");

  Clip with = title(1, 1, 4);
  with.expressions = {wiggle(1, 2)};
  none.clip_ids = {cid(1)};
  EXPECT_TRUE(after_of(kf::run(project({with}), none)).expressions.empty());
}

// ---- clip_reset ----

TEST(ClipReset, PartsMotionAndPlace) {
  Clip c = with_media(clip(1, TrackKind::Screen, 0, 5), 1);
  // One ordinary motion key and two that belong to focus, so a reset of the focus part can be told
  // apart from a reset of all motion.
  c.keyframes = {key(AnimProp::X, 0, 1), key(AnimProp::Focus, 100, 4),
                 key(AnimProp::BlurRampEnd, 200, 1)};
  c.focus = qm_core::model::focus::Focus{};
  c.focus->blur = 90;
  c.transform.focus = 7;
  c.transform.x = 0.3f;
  c.transform.width = 0.5f;
  c.transform.rotation = 30;
  c.transform.z = 40;
  c.transform.opacity = 0.5f;
  c.fade_in = secs(1);
  c.pitch = 3;
  c.denoise = 0.5f;
  c.content = mc::ClipContent::Image{};
  Project p = project({c});

  kf::ClipReset r;
  r.clip_ids = {cid(1)};
  // With motion off, the parts alone decide which keys go. The focus part takes the focus and blur
  // ramp keys with it, and the x key at 0 stays.
  r.motion = false;
  r.parts = {kf::ResetPart::focus, kf::ResetPart::fades, kf::ResetPart::sound};
  Clip after = after_of(kf::run(p, r));
  EXPECT_FALSE(after.focus);
  EXPECT_EQ(after.transform.focus, 0);
  EXPECT_EQ(times_of(after.keyframes),
            (std::vector<std::pair<AnimProp, std::int64_t>>{{AnimProp::X, 0}}));
  EXPECT_EQ(after.fade_in, Time{});
  EXPECT_EQ(after.pitch, 0);
  EXPECT_EQ(after.denoise, 0);
  // The box belongs to the place, which wasn't asked for here.
  EXPECT_EQ(after.transform.x, 0.3f);

  // The first reset was not applied to the project, so this run starts again from the full clip.
  // Motion now clears every key, the x key included, with no part listed.
  r.parts.clear();
  r.motion = true;
  r.place = true;
  after = after_of(kf::run(p, r));
  EXPECT_TRUE(after.keyframes.empty());
  EXPECT_EQ(after.transform.x, 0);
  EXPECT_EQ(after.transform.width, 1);
  EXPECT_EQ(after.transform.rotation, 0);
  EXPECT_EQ(after.transform.z, 0);
  EXPECT_EQ(after.transform.opacity, 0.5f);  // not part of the place
  EXPECT_FALSE(after.content);               // a picture on a video layer goes

  // A layer without media keeps its box.
  Clip t = title(2, 0, 5);
  // Resetting the place of a title turns it back to 0 degrees but leaves x at 0.3, whereas the
  // media clip above had its x put back to 0.
  t.transform.x = 0.3f;
  t.transform.rotation = 10;
  after = after_of(kf::run(project({t}), kf::ClipReset{{cid(2)}, false, true, {}}));
  EXPECT_EQ(after.transform.x, 0.3f);
  EXPECT_EQ(after.transform.rotation, 0);
}

TEST(ClipReset, FocusOnAFocusLayerKeepsTheDefaultsAndEffectsWithoutGrade) {
  Clip f = clip(1, TrackKind::Effects, 0, 4, ClipKind::Effect);
  f.content = mc::ClipContent::FocusLayer{};
  f.focus = qm_core::model::focus::Focus{};
  f.focus->blur = 100;
  f.focus->shape = qm_core::model::focus::FocusShape::Lens;
  // Just the blur ramp is asked for, yet on a focus layer the whole focus goes back to its
  // defaults.
  kf::ClipReset r{{cid(1)}, false, false, {kf::ResetPart::blur_ramp}};
  const Clip after = after_of(kf::run(project({f}), r));
  // The focus must still exist here. On the media clip above the reset removed it altogether.
  ASSERT_TRUE(after.focus);
  EXPECT_EQ(*after.focus, qm_core::model::focus::Focus{});

  Clip e = title(2, 0, 4);
  e.effects.resize(1);
  const kf::ClipReset effects{{cid(2)}, false, false, {kf::ResetPart::effects}};
  const Clip cleared = after_of(kf::run(project({e}), effects));
  EXPECT_TRUE(cleared.effects.empty());
  // Clearing the effects of a clip without a grade must not give it one.
  EXPECT_FALSE(cleared.grade);
}

// ---- retiming ----

TEST(RetimeKeyframes, ScaleShiftClampAndFilter) {
  struct Case {
    const char* name;
    // Filter times count from the layer's start. In the "from 1 s" case the key at 0 stays put;
    // read as a timeline time, 1 s would take that key in and move it to 500 ms.
    KeyRetime filter;
    std::int64_t anchor_ms;  // timeline
    // Expected key times, counted from the layer's start, unlike the anchor.
    std::vector<std::int64_t> want_ms;
    bool changed;
  };
  // A layer from 1 s lasting 4 s with x keys at 0, 1 s and 3 s.
  const Case cases[] = {
      {"double around the start",
       {std::nullopt, std::nullopt, std::nullopt, 2.0f, std::nullopt},
       1000,
       {0, 2000, 4000},
       true},
      {"past the end lands on it",
       {std::nullopt, std::nullopt, std::nullopt, 3.0f, std::nullopt},
       1000,
       {0, 3000, 4000},
       true},
      {"shift back lands on 0",
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, secs(-10)},
       1000,
       {0, 0, 0},
       true},
      {"from 1 s",
       {std::nullopt, secs(1), std::nullopt, 0.5f, std::nullopt},
       2000,
       {0, 1000, 2000},
       true},
      {"unchanged", {}, 1000, {0, 1000, 3000}, false},
      {"other property",
       {AnimProp::Y, std::nullopt, std::nullopt, 2.0f, std::nullopt},
       1000,
       {0, 1000, 3000},
       false},
  };
  for (const Case& c : cases) {
    std::vector<Keyframe> keys = {key(AnimProp::X, 0), key(AnimProp::X, 1000),
                                  key(AnimProp::X, 3000)};
    // The anchor is first made relative to the layer: 2000 ms on the timeline is 1000 ms inside a
    // layer that starts at 1 s. A key then lands at anchor + (key − anchor) × scale, plus any
    // shift, clamped to 0 and the layer's length. At scale 0.5 the key at 3000 goes to 1000 + 2000
    // × 0.5 = 2000, and at scale 2 around 0 it would reach 6000 and stops at 4000.
    const bool changed = qm_core::logic::retime_keyframes(c.filter, keys, secs(1), secs(4),
                                                          Time::from_ms(c.anchor_ms));
    // The return value tells whether a key moved. It is false both for an empty filter and for one
    // that names a property without keys.
    EXPECT_EQ(changed, c.changed) << c.name;
    std::vector<std::int64_t> got;
    for (const Keyframe& k : keys) got.push_back(k.time.us / 1000);
    EXPECT_EQ(got, c.want_ms) << c.name;
  }

  // A moved key may pass an unmoved one: the list is sorted again.
  std::vector<Keyframe> keys = {key(AnimProp::Opacity, 500), key(AnimProp::X, 2000)};
  // Shifting by −2 s takes the x key from 2 s to 0, ahead of the opacity key at 500 ms that the
  // filter leaves out.
  KeyRetime only_x{AnimProp::X, std::nullopt, std::nullopt, std::nullopt, secs(-2)};
  EXPECT_TRUE(qm_core::logic::retime_keyframes(only_x, keys, Time{}, secs(4), secs(2)));
  EXPECT_EQ(times_of(keys), (std::vector<std::pair<AnimProp, std::int64_t>>{
                                {AnimProp::X, 0}, {AnimProp::Opacity, 500000}}));

  // Far-apart times saturate instead of wrapping.
  std::vector<Keyframe> far = {key(AnimProp::X, 0)};
  far[0].time = Time::from_us(std::numeric_limits<std::int64_t>::max());
  KeyRetime big{std::nullopt, std::nullopt, std::nullopt, 100.0f, std::nullopt};
  // With the layer starting at the lowest time and the anchor at the highest, their distance is
  // 2^64 − 1, which no signed 64-bit number holds. The key must still end up clamped to the
  // layer's 4 s.
  const Time lowest = Time::from_us(std::numeric_limits<std::int64_t>::min());
  const Time highest = Time::from_us(std::numeric_limits<std::int64_t>::max());
  qm_core::logic::retime_keyframes(big, far, lowest, secs(4), highest);
  EXPECT_EQ(far[0].time, secs(4));
}

TEST(KeyframesRetime, Refusals) {
  // The first clip has two keys and the second none, which gives the "no keys" case a clip that
  // exists.
  Project p = project({with_keys(title(1, 1, 4), {key(AnimProp::X, 1000), key(AnimProp::X, 2000)}),
                       title(2, 6, 2)});
  auto args = [](std::vector<ClipId> ids) {
    kf::KeyframesRetime a;
    a.clip_ids = std::move(ids);
    return a;
  };
  struct Case {
    const char* name;
    kf::KeyframesRetime a;
    CoreError error;
  };
  auto scaled = [&](float s) {
    kf::KeyframesRetime a = args({cid(1)});
    a.scale = s;
    return a;
  };
  // Group 5 is on no clip in the project, so this reaches the group lookup with an id that can't
  // match.
  kf::KeyframesRetime no_group = args({});
  no_group.group_id = gid(5);
  // The NaN case can be compared for equality because the error keeps the value as text. A missing
  // clip is refused in two ways: if none of the listed clips exists there are no keys to retime,
  // but one missing among existing ones is named.
  const Case cases[] = {
      {"nothing given", args({}), CoreError::invalid("give clip_ids or a group_id")},
      {"scale too small", scaled(0.005f), CoreError::out_of_range("scale", 0, 100, 0.005f)},
      {"scale too big", scaled(100.5f), CoreError::out_of_range("scale", 0, 100, 100.5f)},
      {"scale nan", scaled(kNan), CoreError::out_of_range("scale", 0, 100, kNan)},
      {"no group", no_group, CoreError::invalid("no group with that id")},
      {"nothing moves", args({cid(1)}),
       CoreError::invalid("that leaves every keyframe where it is")},
      {"no keys", args({cid(2)}), CoreError::invalid("no keyframes there to retime")},
      {"no listed clip exists", args({cid(8)}), CoreError::invalid("no keyframes there to retime")},
      {"one listed clip missing",
       [&] {
         kf::KeyframesRetime a = scaled(2);
         a.clip_ids = {cid(1), cid(8)};
         return a;
       }(),
       CoreError::not_found("clip", cid(8))},
  };
  for (const Case& c : cases) {
    const Result r = kf::run(p, c.a);
    // Must stop the test on failure, because a successful result has no error to read next.
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name << ": " << r.error().message();
  }
  // The value is printed in full, not rounded to two decimals, so the caller sees the number that
  // was sent.
  EXPECT_EQ(std::get<qm_core::edit::error::OutOfRange>(kf::run(p, scaled(0.005f)).error()).got,
            "0.005");
  // Both ends of the accepted scale are inclusive: 0.01 and 100 go through.
  EXPECT_TRUE(kf::run(p, scaled(0.01f)));
  EXPECT_TRUE(kf::run(p, scaled(100)));
}

TEST(KeyframesRetime, GroupMembersKeepTheirOrder) {
  // Members at 2 s and 3 s, each with a key at its own start; the group's own keys count from
  // the group's start.
  Clip a = grouped(with_keys(title(1, 2, 4), {key(AnimProp::X, 0)}), 1);
  Clip b = grouped(with_keys(title(2, 3, 4), {key(AnimProp::X, 0)}), 1);
  // The clips overlap from 3 s to 6 s, so the second one gets a lane of its own.
  b.lane_index = 1;
  mc::GroupMotion motion;
  motion.group = gid(1);
  motion.keyframes = {key(AnimProp::Opacity, 500)};
  // Both members carry a copy of the group's motion, and the retime has to change the two copies
  // alike.
  a.group_motions = {motion};
  b.group_motions = {motion};
  Project p = project({a, b});
  kf::KeyframesRetime r;
  r.group_id = gid(1);
  r.scale = 2;
  const Result got = kf::run(p, r);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const Clip after = changed((*got)[i]).after;
    // Scaling turns around 2 s, where the first member's key sits, so that key stays at 0. The
    // second member's key is at 3 s on the timeline and moves to 4 s, which is 1 s into its clip.
    // The changes are matched by id, so their order doesn't matter.
    const std::int64_t want = after.id == cid(1) ? 0 : 1'000'000;
    ASSERT_EQ(after.keyframes.size(), 1u);
    EXPECT_EQ(after.keyframes[0].time.us, want);
    ASSERT_EQ(after.group_motions.size(), 1u);
    // The group's own key goes from 500 ms to 1 s, counted from the group's start.
    EXPECT_EQ(after.group_motions[0].keyframes[0].time, secs(1));
  }

  // A sub-group's id picks the clips that list it among their parts, and only those.
  mc::GroupPart part;
  part.id = gid(2);
  b.group->parts = {part};
  b.group_motions.clear();
  // Gives the second clip a key that can move, as its key at 0 is now the earliest one picked.
  b.keyframes.push_back(key(AnimProp::X, 500));
  r.group_id = gid(2);
  const Result sub = kf::run(project({a, b}), r);
  ASSERT_TRUE(sub) << sub.error().message();
  ASSERT_EQ(sub->size(), 1u);
  EXPECT_EQ(changed((*sub)[0]).after.id, cid(2));
  // The anchor comes from the picked clips alone, here 3 s, so 500 ms doubles to 1 s. Around the
  // whole group's 2 s the key would have landed at 2 s.
  EXPECT_EQ(changed((*sub)[0]).after.keyframes.back().time, secs(1));
}

// ---- clip_group_keyframes ----

TEST(ClipGroupKeyframes, PropertyValueAndTimeChecksAndOrder) {
  Clip a = grouped(title(1, 0, 4), 1);
  mc::GroupMotion motion;
  motion.group = gid(1);
  motion.keyframes = {key(AnimProp::X, 1000, 0.1f), key(AnimProp::Z, 1000, 5),
                      key(AnimProp::Opacity, 3000, 0.3f)};
  a.group_motions = {motion};
  Project p = project({a});

  ClipGroupKeyframes g;
  // Both the group and the property are wrong here, and the property is the one refused, so it is
  // checked before the group is looked up.
  g.group_id = gid(9);
  g.property = AnimProp::Width;
  EXPECT_EQ(refusal(qm_core::commands::clip::clip_group_motion::run(p, g)),
            "a group animates x, y, scale, rotation, opacity, rotate_x, rotate_y and z");
  g.property = AnimProp::Opacity;
  EXPECT_EQ(refusal(qm_core::commands::clip::clip_group_motion::run(p, g)),
            "no group with that id");

  g.group_id = gid(1);
  // The smallest negative time, one microsecond before the start, is enough to be refused.
  g.keys = {{Time::from_us(-1), 0.5f, {}}};
  EXPECT_EQ(refusal(qm_core::commands::clip::clip_group_motion::run(p, g)), "key times start at 0");

  // These replace the opacity key at 3 s and leave x and z alone. The result is sorted by time and
  // then by property, which puts the two opacity keys at 1 s between x and z, still in their given
  // order.
  g.keys = {{secs(2), 0.2f, {}}, {secs(1), 0.6f, {}}, {secs(1), 0.7f, {}}, {Time{}, 1, {}}};
  const Clip after = after_of(qm_core::commands::clip::clip_group_motion::run(p, g));
  ASSERT_EQ(after.group_motions.size(), 1u);
  const auto& keys = after.group_motions[0].keyframes;
  EXPECT_EQ(times_of(keys),
            (std::vector<std::pair<AnimProp, std::int64_t>>{{AnimProp::Opacity, 0},
                                                            {AnimProp::X, 1000000},
                                                            {AnimProp::Opacity, 1000000},
                                                            {AnimProp::Opacity, 1000000},
                                                            {AnimProp::Z, 1000000},
                                                            {AnimProp::Opacity, 2000000}}));
  EXPECT_EQ(keys[2].value, 0.6f);
  EXPECT_EQ(keys[3].value, 0.7f);

  g.keys.clear();
  EXPECT_EQ(times_of(after_of(qm_core::commands::clip::clip_group_motion::run(p, g))
                         .group_motions[0]
                         .keyframes),
            (std::vector<std::pair<AnimProp, std::int64_t>>{{AnimProp::X, 1000000},
                                                            {AnimProp::Z, 1000000}}));
}

// ---- as JSON calls ----

TEST(KeyframeCommands, AppliedAsJsonCalls) {
  Project p = project({with_keys(title(1, 1, 4), {key(AnimProp::X, 1000, 2)})});
  const std::string id = cid(1).to_string();
  // Times in JSON are plain microseconds, so 1000000 matches the key made at 1000 ms.
  auto call = CommandCall::from_value(
      nlohmann::json::parse(R"({"command": "keyframe_delete", "args": {"clip_id": ")" + id +
                            R"(", "property": "x", "time": 1000000}})"));
  ASSERT_TRUE(call);
  const Result r = call->apply(p);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_TRUE(after_of(r).keyframes.empty());

  auto retime = CommandCall::from_value(
      nlohmann::json::parse(R"({"command": "keyframes_retime", "args": {"clip_ids": [")" + id +
                            R"("], "scale": 0.001}})"));
  // The call is accepted with a scale that is out of range. The range is checked when it is
  // applied, with the same error as a direct run.
  ASSERT_TRUE(retime);
  EXPECT_EQ(retime->apply(p).error(), CoreError::out_of_range("scale", 0, 100, 0.001f));
}

// ---- apply, undo, redo ----

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// Each row names this function rather than sharing a project, so it can start from a fresh one.
// The two group members overlap in time and sit on separate lanes, and the fade gives the reset
// row something to clear.
Project keyed_project() {
  Clip a =
      grouped(with_keys(title(1, 1, 4), {key(AnimProp::X, 0, 1), key(AnimProp::X, 1000, 2)}), 1);
  Clip b = grouped(with_keys(title(2, 2, 4), {key(AnimProp::Opacity, 500, 0.5f)}), 1);
  b.lane_index = 1;
  b.fade_in = secs(1);
  return project({a, b});
}

const std::vector<Row>& rows() {
  // Built on the first call and kept for the rest of the run, so the rows are ready whenever they
  // are asked for, whatever order globals are set up in.
  static const std::vector<Row> list = {
      {"keyframe_set", keyed_project,
       [] {
         kf::KeyframeSet a;
         // The first clip has no opacity keys and the second has one at 500 ms, so the row covers
         // both adding and replacing.
         a.clip_ids = {cid(1), cid(2)};
         a.property = AnimProp::Opacity;
         a.keys = {{Time{}, 0.2f, {}}, {secs(1), 1, {}}};
         return std::vector{command(a)};
       }},
      {"keyframe_add", keyed_project,
       [] {
         kf::KeyframeAdd a;
         a.clip_id = cid(1);
         // There is no y key yet, so this inserts one instead of overwriting.
         a.property = AnimProp::Y;
         a.time = secs(2);
         a.value = 3;
         return std::vector{command(a)};
       }},
      {"keyframe_delete", keyed_project,
       [] { return std::vector{command(kf::KeyframeDelete{cid(1), AnimProp::X, secs(1)})}; }},
      {"keyframes_retime", keyed_project,
       [] {
         kf::KeyframesRetime a;
         // Chosen by group alone, with no clip ids. Around the earliest key at 1 s, the second
         // clip's key goes from 2.5 s to 4 s on the timeline, which is from 500 ms to 2 s inside
         // its clip.
         a.group_id = gid(1);
         a.scale = 2;
         return std::vector{command(a)};
       }},
      {"clip_set_expressions", keyed_project,
       [] {
         kf::ClipSetExpressions a;
         a.clip_ids = {cid(2)};
         a.expressions = {ma::Expression{ma::expression::Wiggle{}}};
         return std::vector{command(a)};
       }},
      {"clip_reset", keyed_project,
       [] {
         return std::vector{
             command(kf::ClipReset{{cid(1), cid(2)}, true, true, {kf::ResetPart::fades}})};
       }},
      {"clip_group_keyframes", keyed_project,
       [] {
         ClipGroupKeyframes g;
         // Neither member starts with any motion for the group, so undo has to lead back to having
         // none.
         g.group_id = gid(1);
         g.property = AnimProp::Scale;
         g.keys = {{Time{}, 1, {}}, {secs(1), 2, {}}};
         return std::vector{command(g)};
       }},
  };
  return list;
}

QM_ROUND_TRIP_ROWS(KeyframeCommands, rows);

}  // namespace commands_keyframe_test
