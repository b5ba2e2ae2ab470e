// Timeline-wide edits and the clip settings that change each listed clip alike: zoom steps and
// deletes, the beat, the play area, nudging layers, new markers, looping, fades, the sound's
// space and crossfade, and sizing in an auto layout group.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/clip/clips_nudge.hpp"
#include "qm/core/commands/clip/group_layout.hpp"
#include "qm/core/commands/marker/marker_add.hpp"
#include "qm/core/commands/timeline/beat.hpp"
#include "qm/core/commands/timeline/play_area.hpp"
#include "qm/core/commands/zoom/zoom_delete.hpp"
#include "qm/core/commands/zoom/zoom_split.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_timeline_test {

using namespace qm_test::clips;
using qm_core::Range;
using qm_core::ZoomId;
using qm_core::commands::CommandCall;
using qm_core::model::timeline::TimelineBeat;
using qm_core::model::zoom::ZoomBlock;
using qm_core::model::zoom::ZoomMotion;
namespace ch = qm_core::edit::change;
namespace easing = qm_core::model::animation::easing;
namespace cmd = qm_core::commands;
using json = nlohmann::json;

using cmd::clip::clip_set_audio::ClipSetFades;
using cmd::clip::clip_set_audio::ClipSetLoop;
using cmd::clip::clip_sound::ClipSetCrossfade;
using cmd::clip::clip_sound::ClipSetSpace;
using cmd::clip::clips_nudge::ClipsNudge;
using cmd::clip::group_layout::ClipSetSizing;
using cmd::timeline::beat::TimelineSetBeat;
using cmd::timeline::play_area::PlayAreaClear;
using cmd::timeline::play_area::PlayAreaSet;
using cmd::zoom::zoom_delete::ZoomDelete;
using cmd::zoom::zoom_split::ZoomSplit;

// The ends of the microsecond range. Adding or subtracting ordinary times from these overflows, so
// they find arithmetic that is done before the value is checked.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// Fails each ordered comparison, so a check that only asks whether a value is too low or too high
// lets it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

inline ZoomId zid(int n) { return id_of<ZoomId>(n); }
Range span(double from, double to) { return {secs(from), secs(to)}; }
// For limits that turn on a single microsecond and for times near the ends of the 64-bit range,
// which seconds held in a double can't express exactly.
Range us_span(std::int64_t from, std::int64_t to) {
  return {Time::from_us(from), Time::from_us(to)};
}

// The cursor, motion and manual values are the opposite of what a new step gets, and the entry and
// exit values differ from each other. A test can then tell what a split copied from the old block
// and what it set itself.
ZoomBlock block(int n, Range range, float strength = 2) {
  ZoomBlock b;
  b.id = zid(n);
  b.range = range;
  b.target_x = 0.25f;
  b.target_y = 0.75f;
  b.strength = strength;
  b.follow_cursor = true;
  b.motion = ZoomMotion::cinematic;
  b.manual = false;
  b.entry = 0.4f;
  b.exit = 0.6f;
  b.entry_easing = easing::BackOut{};
  b.exit_easing = easing::Linear{};
  b.blur = true;
  return b;
}

// A 10 s timeline, so that a play area fits in it.
Project with_zooms(std::vector<ZoomBlock> zooms) {
  Project p = project({title(50, 0, 10)});
  p.timeline.zooms = std::move(zooms);
  return p;
}

// ---- zoom_split ----

TEST(ZoomSplit, RefusesWithoutRoomOrWithBadValues) {
  // The limit is the same on both sides and includes 0.3 s itself: the rows miss it by 1 µs, and a
  // later test splits a 0.6 s block in the middle.
  const std::string kSides = "a step needs at least 0.3 s of the zoom on each side";
  struct Case {
    const char* name;
    Range range;
    ZoomSplit args;
    std::string want;
  };
  // The expected text is taken from the model's own check, so the split has to pass that message
  // on unchanged. Only the strength of 5 is at fault here, as 0.25 and 0.75 are the block's own
  // target.
  const std::string bad_strength =
      qm_core::model::zoom::check_zoom_values(5, 0.25f, 0.75f)->message();
  // 2.5 is the strength the step would get by itself, the block's 2 plus 0.5, which leaves NaN as
  // the one bad value.
  const std::string bad_x = qm_core::model::zoom::check_zoom_values(2.5f, kNaN, 0.75f)->message();
  // Halfway through 0.5 s leaves 0.25 s a side. A step at 2.700001 leaves 0.299999 s after it, and
  // one at 1.299999 the same before it. For the two extreme times a plain subtraction could wrap
  // round to a length that looks long enough, so they have to be refused without that.
  const Case cases[] = {
      {"unknown id", span(1, 3), {.zoom_id = zid(9)}, "no zoom with that id"},
      {"halfway of 0.5 s", span(1, 1.5), {.zoom_id = zid(1)}, kSides},
      {"just under 0.3 s after", span(1, 3), {.zoom_id = zid(1), .at = secs(2.700001)}, kSides},
      {"just under 0.3 s before", span(1, 3), {.zoom_id = zid(1), .at = secs(1.299999)}, kSides},
      {"before the block", span(1, 3), {.zoom_id = zid(1), .at = secs(0)}, kSides},
      {"far past the block", span(1, 3), {.zoom_id = zid(1), .at = Time::from_us(kMax)}, kSides},
      {"far before the block", span(1, 3), {.zoom_id = zid(1), .at = Time::from_us(kMin)}, kSides},
      {"strength 5", span(1, 3), {.zoom_id = zid(1), .strength = 5.0f}, bad_strength},
      {"target NaN", span(1, 3), {.zoom_id = zid(1), .target_x = kNaN}, bad_x},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(cmd::zoom::zoom_split::run(with_zooms({block(1, c.range)}), c.args)), c.want);
  }
}

TEST(ZoomSplit, EndsTheBlockAtTheStepAndAddsTheStep) {
  // Halfway through 1 to 1.6 is 1.3, which leaves exactly 0.3 s on each side, the shortest block
  // that can be split.
  const ZoomBlock old = block(1, span(1, 1.6), 3.8f);
  // The other block comes first in the list, so a split that took the first block instead of
  // looking up the id would fail.
  auto r =
      cmd::zoom::zoom_split::run(with_zooms({block(0, span(0, 0.5)), old}), {.zoom_id = zid(1)});
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 2u);
  // The order counts: the old block is shortened first, and the step that fills the freed time is
  // added after it.
  const auto* cut = std::get_if<ch::ZoomChanged>(&(*r)[0]);
  const auto* added = std::get_if<ch::ZoomAdded>(&(*r)[1]);
  ASSERT_TRUE(cut && added);
  EXPECT_EQ(cut->before, old);
  // Only the end moves. The first part keeps its motion, easings and cursor setting, and its exit
  // values too.
  ZoomBlock want_first = old;
  want_first.range = span(1, 1.3);
  EXPECT_EQ(cut->after, want_first);

  ZoomBlock step = added->zoom;
  // The id is made during the call and can't be known beforehand. It is checked to be set and new,
  // then blanked so that the rest can be compared as one value.
  EXPECT_NE(step.id, ZoomId{});
  EXPECT_NE(step.id, old.id);
  step.id = {};
  // Begins as a default block, so the entry time and easing are expected to be the defaults and
  // not the old block's 0.4 and BackOut. The exit values are copied, because the step ends where
  // the old block used to end.
  ZoomBlock want;
  want.range = span(1.3, 1.6);
  want.target_x = 0.25f;
  want.target_y = 0.75f;
  want.strength = 4;  // 3.8 + 0.5, held to 4
  want.follow_cursor = false;
  want.motion = ZoomMotion::slide;
  want.manual = true;
  want.exit = 0.6f;
  want.exit_easing = easing::Linear{};
  want.blur = true;
  EXPECT_EQ(step, want);

  // Given values win; exactly 0.3 s on a side is allowed.
  auto given = cmd::zoom::zoom_split::run(with_zooms({old}), {.zoom_id = zid(1),
                                                              .at = secs(1.3),
                                                              .target_x = 0.1f,
                                                              .target_y = 0.9f,
                                                              .strength = 1.5f,
                                                              .motion = ZoomMotion::cut});
  ASSERT_TRUE(given) << given.error().message();
  const ZoomBlock& s = std::get<ch::ZoomAdded>((*given)[1]).zoom;
  // The given time equals the halfway point of this block, so what this shows is that 0.3 s on
  // each side is let through when `at` is passed in as well.
  EXPECT_EQ(s.range, span(1.3, 1.6));
  EXPECT_EQ(s.target_x, 0.1f);
  EXPECT_EQ(s.target_y, 0.9f);
  // Taken as given: the extra 0.5 applies only when no strength is passed.
  EXPECT_EQ(s.strength, 1.5f);
  EXPECT_EQ(s.motion, ZoomMotion::cut);
}

TEST(ZoomSplit, HalfwayOfAnOddOrHugeBlockNeitherRoundsUpNorWraps) {
  // The midpoint of 1 … 600002 µs is 300001.5, taken toward zero.
  auto odd =
      cmd::zoom::zoom_split::run(with_zooms({block(1, us_span(1, 600'002))}), {.zoom_id = zid(1)});
  ASSERT_TRUE(odd) << odd.error().message();
  // That leaves 300000 µs before the step and 300001 after it, so both sides just reach 0.3 s.
  EXPECT_EQ(std::get<ch::ZoomAdded>((*odd)[1]).zoom.range.start.us, 300'001);

  // Adding start and end before halving would overflow here. Going half the length on from the
  // start gives kMax - 1000000 + 500000 = kMax - 500000, which stays in range.
  auto huge = cmd::zoom::zoom_split::run(with_zooms({block(1, us_span(kMax - 1'000'000, kMax))}),
                                         {.zoom_id = zid(1)});
  ASSERT_TRUE(huge) << huge.error().message();
  EXPECT_EQ(std::get<ch::ZoomAdded>((*huge)[1]).zoom.range, us_span(kMax - 500'000, kMax));
}

// ---- zoom_delete ----

TEST(ZoomDelete, RemovesListedBlocksOrNothing) {
  const Project p = with_zooms({block(1, span(0, 1)), block(2, span(2, 3))});
  EXPECT_EQ(refusal(cmd::zoom::zoom_delete::run(p, {})), "zoom_ids must list at least one item");
  // Block 1 exists and 7 doesn't. One unknown id refuses the whole call, so no part of the list is
  // deleted.
  EXPECT_EQ(refusal(cmd::zoom::zoom_delete::run(p, {{zid(1), zid(7)}})),
            "zoom " + zid(7).to_string() + " not found");

  // The changes follow the order of the ids, 2 before 1, and not the order of the blocks on the
  // timeline.
  auto twice = cmd::zoom::zoom_delete::run(p, {{zid(2), zid(1), zid(2)}});
  ASSERT_TRUE(twice) << twice.error().message();
  // Listed twice: removed once, so undo gives back one block.
  EXPECT_EQ(*twice, (ChangeList{ch::ZoomRemoved{block(2, span(2, 3))},
                                ch::ZoomRemoved{block(1, span(0, 1))}}));
  EXPECT_TRUE(applied(p, *twice).timeline.zooms.empty());
}

// ---- timeline_set_beat, play_area_set, play_area_clear ----

TimelineBeat beat(float bpm, double from = 0, double to = 10, std::uint8_t bar_offset = 0) {
  // `first` stays at 0.5 s whatever range is asked for, so tests that compare two beats differ
  // only in what they passed.
  return {.bpm = bpm, .first = secs(0.5), .bar_offset = bar_offset, .range = span(from, to)};
}

TEST(TimelineSetBeat, ChecksTheBeatAndSkipsNoChange) {
  const std::string kRange = "the beat needs a range after 0:00";
  struct Refused {
    const char* name;
    TimelineBeat beat;
    std::string want;
  };
  // The bpm rows sit just outside 20 and 400, and NaN needs turning away as well. The range must
  // start at 0 or later and end after it starts; an equal start and end counts as empty.
  const Refused refused[] = {
      {"bpm 19.9", beat(19.9f), "bpm must be 20–400 (got 19.9)"},
      {"bpm 400.5", beat(400.5f), "bpm must be 20–400 (got 400.5)"},
      {"bpm NaN", beat(kNaN), "bpm must be 20–400 (got NaN)"},
      {"range from -1 µs", {.bpm = 120, .range = us_span(-1, 1'000'000)}, kRange},
      {"empty range", beat(120, 5, 5), kRange},
      {"backwards range", beat(120, 5, 4), kRange},
  };
  const Project none = project({});
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    auto r = cmd::timeline::beat::run(none, {c.beat});
    ASSERT_FALSE(r);
    // A bad bpm also has to carry the typed error that names its field, so a caller can find the
    // field without reading the message. The range refusals are checked by their text alone.
    if (c.want.starts_with("bpm")) {
      ASSERT_NE(r.error().as<qm_core::edit::error::OutOfRange>(), nullptr);
      EXPECT_EQ(r.error().as<qm_core::edit::error::OutOfRange>()->field, "bpm");
    }
    EXPECT_EQ(r.error().message(), c.want);
  }

  // Bounds are inclusive; the bar offset keeps its two low bits.
  for (float bpm : {20.0f, 400.0f}) EXPECT_TRUE(cmd::timeline::beat::run(none, {beat(bpm)})) << bpm;
  // 6 is 110 in binary, and its two low bits, 10, make 2. The change already holds the reduced
  // value.
  auto set = cmd::timeline::beat::run(none, {beat(120, 0, 10, 6)});
  ASSERT_TRUE(set);
  EXPECT_EQ(*set, (ChangeList{ch::BeatChanged{std::nullopt, beat(120, 0, 10, 2)}}));

  Project with = applied(none, *set);
  // Both calls mean the beat that is stored, since 6 is reduced to 2 before the comparison.
  // Comparing the raw value would record a change, and an undo step, for nothing.
  EXPECT_EQ(cmd::timeline::beat::run(with, {beat(120, 0, 10, 2)}), ChangeList{});
  EXPECT_EQ(cmd::timeline::beat::run(with, {beat(120, 0, 10, 6)}), ChangeList{});
  EXPECT_EQ(cmd::timeline::beat::run(with, {beat(121, 0, 10, 2)}),
            (ChangeList{ch::BeatChanged{beat(120, 0, 10, 2), beat(121, 0, 10, 2)}}));
  // No beat in the call means clear it. That is a change while one is stored, and the next check
  // shows that it is none when there is nothing to clear.
  EXPECT_EQ(cmd::timeline::beat::run(with, {std::nullopt}),
            (ChangeList{ch::BeatChanged{beat(120, 0, 10, 2), std::nullopt}}));
  EXPECT_EQ(cmd::timeline::beat::run(none, {std::nullopt}), ChangeList{});
}

TEST(PlayArea, SetChecksTheRangeAndAlwaysRecords) {
  const std::string kRange = "the play area needs a range after 0:00";
  const Project none = project({});
  // The last range begins before zero and its length doesn't fit in 64 bits, so the refusal can't
  // depend on working out end minus start.
  for (const Range& r : {span(5, 5), span(5, 4), us_span(-1, 10), us_span(kMin, kMax)})
    EXPECT_EQ(refusal(cmd::timeline::play_area::run(none, PlayAreaSet{r})), kRange);

  auto first = cmd::timeline::play_area::run(none, PlayAreaSet{span(0, 5)});
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (ChangeList{ch::PlayAreaChanged{std::nullopt, span(0, 5)}}));
  const Project with = applied(none, *first);
  // Setting the area it already has still gives a change, with before equal to after. The beat
  // differs in this: there the same value gives an empty list.
  EXPECT_EQ(cmd::timeline::play_area::run(with, PlayAreaSet{span(0, 5)}),
            (ChangeList{ch::PlayAreaChanged{span(0, 5), span(0, 5)}}));

  EXPECT_EQ(cmd::timeline::play_area::run(with, PlayAreaClear{}),
            (ChangeList{ch::PlayAreaChanged{span(0, 5), std::nullopt}}));
  // Clearing does look at the stored state, so with no area set there is nothing to record.
  EXPECT_EQ(cmd::timeline::play_area::run(none, PlayAreaClear{}), ChangeList{});
}

// ---- clips_nudge ----

Clip keyed(Clip c) {
  // The keys hold other values than the box, such as 0.1 against 0.2 for x, so a nudge that wrote
  // the box's new position into the keys would be caught. The opacity key is there to be left
  // alone.
  c.transform.x = 0.2f;
  c.transform.y = 0.4f;
  c.keyframes = {key(AnimProp::X, 0, 0.1f), key(AnimProp::Y, 0, 0.3f), key(AnimProp::Opacity, 0, 1),
                 key(AnimProp::X, 500, 0.5f)};
  return c;
}

TEST(ClipsNudge, MovesTheBoxAndItsXAndYKeysOnly) {
  const Project p = project({keyed(title(1, 0, 2)), title(2, 3, 1)});
  // The x and y keys have to move by the same offset as the box, or the animation would stay where
  // it was while the box moved.
  auto r = cmd::clip::clips_nudge::run(p, {.clip_ids = {cid(1)}, .dx = 0.1f, .dy = -0.05f});
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 1u);
  const Clip& after = changed((*r)[0]).after;
  EXPECT_EQ(changed((*r)[0]).before, find(p, cid(1)));
  EXPECT_FLOAT_EQ(after.transform.x, 0.2f + 0.1f);
  EXPECT_FLOAT_EQ(after.transform.y, 0.4f - 0.05f);
  ASSERT_EQ(after.keyframes.size(), 4u);
  // An exact comparison works because the expected value is the same float sum of stored value and
  // offset.
  EXPECT_EQ(after.keyframes[0].value, 0.1f + 0.1f);
  EXPECT_EQ(after.keyframes[1].value, 0.3f - 0.05f);
  EXPECT_EQ(after.keyframes[2], key(AnimProp::Opacity, 0, 1));
  EXPECT_EQ(after.keyframes[3].value, 0.5f + 0.1f);
  // The nudge moves a key's value and leaves its time.
  EXPECT_EQ(after.keyframes[3].time, Time::from_ms(500));

  // Nothing is clamped: a layer may leave the canvas.
  auto off = cmd::clip::clips_nudge::run(p, {.clip_ids = {cid(2)}, .dx = -3});
  ASSERT_TRUE(off);
  // Three canvas widths to the left, far outside, and the value is stored just as computed.
  EXPECT_EQ(changed((*off)[0]).after.transform.x, find(p, cid(2)).transform.x - 3);
}

TEST(ClipsNudge, EmptyZeroRepeatedAndRefusedLists) {
  Project p = project({title(1, 0, 2), title(2, 3, 1)});
  // An empty list is accepted here and changes nothing, unlike the clip settings below, which
  // refuse one.
  EXPECT_EQ(cmd::clip::clips_nudge::run(p, {.dx = 1}), ChangeList{});

  // No offset still answers one change per clip, before equal to after.
  auto zero = cmd::clip::clips_nudge::run(p, {.clip_ids = {cid(1), cid(2)}});
  ASSERT_TRUE(zero);
  ASSERT_EQ(zero->size(), 2u);
  EXPECT_EQ(changed((*zero)[1]).before, changed((*zero)[1]).after);

  // Twice listed: two equal changes built from the stored clip, so it moves once.
  auto twice = cmd::clip::clips_nudge::run(p, {.clip_ids = {cid(1), cid(1)}, .dx = 0.1f});
  ASSERT_TRUE(twice);
  ASSERT_EQ(twice->size(), 2u);
  EXPECT_EQ((*twice)[0], (*twice)[1]);

  // Clip 1 could have moved, but the unknown id after it refuses the whole call.
  EXPECT_EQ(refusal(cmd::clip::clips_nudge::run(p, {.clip_ids = {cid(1), cid(9)}, .dx = 0.1f})),
            "clip " + cid(9).to_string() + " not found");
  // Both titles are on this lane. The typed error is checked, so the test doesn't depend on the
  // message's wording.
  lock(p, TrackKind::Titles, 0);
  auto locked = cmd::clip::clips_nudge::run(p, {.clip_ids = {cid(2)}, .dx = 0.1f});
  ASSERT_FALSE(locked);
  EXPECT_NE(locked.error().as<qm_core::edit::error::LaneLocked>(), nullptr);
}

// ---- the clip settings of each listed clip ----

// Builders: the fade and loop records hold no default for every field.
ClipSetFades fades(std::vector<ClipId> ids, std::optional<Time> in = {},
                   std::optional<Time> out = {},
                   std::optional<qm_core::model::sound::FadeShape> shape = {}) {
  // A field left out stays empty, which the command takes as leave that setting alone, so fades
  // with ids and nothing else changes nothing.
  ClipSetFades f;
  f.clip_ids = std::move(ids);
  f.fade_in = in;
  f.fade_out = out;
  f.shape = shape;
  return f;
}

ClipSetLoop loop(std::vector<ClipId> ids, bool looped) {
  ClipSetLoop l;
  l.clip_ids = std::move(ids);
  l.looped = looped;
  return l;
}

TEST(ClipListSettings, ChecksComeBeforeTheListAndTheListBeforeTheChange) {
  // Clip 1 lasts 3 s and clip 2 lasts 1 s, so the settings in the last two rows would change both
  // if the unknown id didn't stop them.
  const Project p = project({title(1, 0, 3), title(2, 4, 1)});
  const std::string kEmpty = "clip_ids must list at least one item";
  const std::string kMissing = "clip " + cid(9).to_string() + " not found";
  const std::vector<ClipId> missing_last = {cid(1), cid(2), cid(9)};
  struct Case {
    const char* name;
    Result got;
    std::string want;
  };
  // Rows with two faults pin the order: a negative time is reported even though the list is empty
  // as well. The fade-out row has a good fade in, which shows that each of the two times is
  // checked. The last rows put the unknown id after two clips that would change, and still get a
  // refusal and no partial list.
  const Case cases[] = {
      {"crossfade negative, empty list",
       cmd::clip::clip_sound::run(p, ClipSetCrossfade{.duration = Time::from_us(-1)}),
       "a crossfade can't be negative"},
      {"fade in negative, empty list",
       cmd::clip::clip_set_audio::run(p, fades({}, Time::from_us(-1))), "fades can't be negative"},
      {"fade out negative",
       cmd::clip::clip_set_audio::run(p, fades({cid(1)}, secs(1), Time::from_us(kMin))),
       "fades can't be negative"},
      {"loop, empty list", cmd::clip::clip_set_audio::run(p, loop({}, true)), kEmpty},
      {"fades, empty list", cmd::clip::clip_set_audio::run(p, fades({})), kEmpty},
      {"space, empty list", cmd::clip::clip_sound::run(p, ClipSetSpace{}), kEmpty},
      {"crossfade, empty list", cmd::clip::clip_sound::run(p, ClipSetCrossfade{}), kEmpty},
      {"sizing, empty list", cmd::clip::group_layout::run(p, ClipSetSizing{}), kEmpty},
      {"crossfade, unknown id after two that change",
       cmd::clip::clip_sound::run(p, ClipSetCrossfade{missing_last, secs(1)}), kMissing},
      {"fades, unknown id after two that change",
       cmd::clip::clip_set_audio::run(p, fades(missing_last, secs(0.2))), kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(c.got), c.want);
  }

  // A copy, so the lock can't reach the project that the rows above used.
  Project locked = p;
  lock(locked, TrackKind::Titles, 0);
  auto r = cmd::clip::clip_sound::run(locked, ClipSetCrossfade{{cid(1)}, secs(1)});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().as<qm_core::edit::error::LaneLocked>(), nullptr);
}

TEST(ClipListSettings, EachChangeAndItsLimits) {
  using Want = std::function<void(Clip&)>;
  // The second clip is an odd number of microseconds long, so half of it isn't whole and the
  // rounding shows.
  const Project p = project({title(1, 0, 3), title(2, 4, 1.000001)});
  struct Case {
    const char* name;
    Result got;
    ClipId id;
    Want want;
  };
  using qm_core::model::sound::FadeShape;
  using qm_core::model::sound::Space;
  using qm_core::model::sound::SpaceKind;
  // A crossfade is cut to 5 s and a fade to half its clip: 3 s allows 1.5 s, and 1000001 µs allows
  // 500000, with the half microsecond dropped. The mix of a space is held to 0 to 1. Values past
  // these limits are stored at the limit and not refused; only negative times are.
  const Case cases[] = {
      {"crossfade of 7 s held to 5 s",
       cmd::clip::clip_sound::run(p, ClipSetCrossfade{{cid(1)}, secs(7)}), cid(1),
       [](Clip& c) { c.crossfade = Time::from_us(5'000'000); }},
      {"fade in of 2 s on a 3 s clip", cmd::clip::clip_set_audio::run(p, fades({cid(1)}, secs(2))),
       cid(1), [](Clip& c) { c.fade_in = secs(1.5); }},
      {"long fade out on 1000001 µs",
       cmd::clip::clip_set_audio::run(p, fades({cid(2)}, {}, Time::from_us(kMax))), cid(2),
       [](Clip& c) { c.fade_out = Time::from_us(500'000); }},
      {"fade shape only",
       cmd::clip::clip_set_audio::run(p, fades({cid(1)}, {}, {}, FadeShape::Even)), cid(1),
       [](Clip& c) { c.fade_shape = FadeShape::Even; }},
      {"space mix 1.7 stored as 1",
       cmd::clip::clip_sound::run(p, ClipSetSpace{{cid(1)}, Space{SpaceKind::Hall, 1.7f}}), cid(1),
       [](Clip& c) { c.space = Space{SpaceKind::Hall, 1}; }},
      {"space mix -0.2 stored as 0",
       cmd::clip::clip_sound::run(p, ClipSetSpace{{cid(1)}, Space{SpaceKind::Room, -0.2f}}), cid(1),
       [](Clip& c) { c.space = Space{SpaceKind::Room, 0}; }},
      {"sizing",
       cmd::clip::group_layout::run(
           p, ClipSetSizing{{cid(1)},
                            qm_core::model::clip::LayerSizing{
                                .width = qm_core::model::clip::LayerSize::fill}}),
       cid(1),
       [](Clip& c) {
         c.sizing =
             qm_core::model::clip::LayerSizing{.width = qm_core::model::clip::LayerSize::fill};
       }},
      {"looping on", cmd::clip::clip_set_audio::run(p, loop({cid(1)}, true)), cid(1),
       [](Clip& c) { c.looped = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.got) << c.got.error().message();
    ASSERT_EQ(c.got->size(), 1u);
    // Begins as the stored clip and gets the one expected edit, so the comparison also fails when
    // a setting touches some other field of the clip.
    Clip want = find(p, c.id);
    c.want(want);
    EXPECT_EQ(changed((*c.got)[0]).before, find(p, c.id));
    EXPECT_EQ(changed((*c.got)[0]).after, want);
  }
}

TEST(ClipListSettings, UnchangedClipsGiveNoChangeAndRepeatsGiveTwo) {
  Clip spaced = title(1, 0, 3);
  // A space is set before the test, so that giving the same one again can be seen to change
  // nothing and giving none can be seen to remove it.
  spaced.space = qm_core::model::sound::Space{};
  spaced.crossfade = secs(1);
  const Project p = project({spaced, title(2, 4, 1)});
  EXPECT_EQ(cmd::clip::clip_sound::run(p, ClipSetCrossfade{{cid(1)}, secs(1)}), ChangeList{});
  EXPECT_EQ(cmd::clip::clip_sound::run(p, ClipSetSpace{{cid(1)}, spaced.space}), ChangeList{});
  // Both ids are valid but no fade or shape is given, so there is nothing to write to either clip.
  EXPECT_EQ(cmd::clip::clip_set_audio::run(p, fades({cid(1), cid(2)})), ChangeList{});
  EXPECT_EQ(cmd::clip::clip_set_audio::run(p, loop({cid(2)}, false)), ChangeList{});
  // A null sizing leaves the clips as they are.
  EXPECT_EQ(cmd::clip::group_layout::run(p, ClipSetSizing{{cid(1)}, std::nullopt}), ChangeList{});

  // Null space takes it off; a crossfade of 0 is stored as 0.
  auto off = cmd::clip::clip_sound::run(p, ClipSetSpace{{cid(1), cid(1)}, std::nullopt});
  ASSERT_TRUE(off);
  // An id listed twice gives two changes here, where zoom_delete gives one. Both are built from
  // the stored clip and are equal, so the second has the same outcome as the first.
  ASSERT_EQ(off->size(), 2u);
  EXPECT_EQ((*off)[0], (*off)[1]);
  EXPECT_FALSE(changed((*off)[0]).after.space);
  auto zero = cmd::clip::clip_sound::run(p, ClipSetCrossfade{{cid(1)}, Time{}});
  ASSERT_TRUE(zero);
  EXPECT_EQ(changed(zero->at(0)).after.crossfade, Time{});
}

TEST(ClipListSettings, LoopingOnEndsPlayOnceAndOffCutsBackToTheMedia) {
  // Both clips last 4 s over a video of 3 s. Only looping can fill that last second.
  Clip once = with_media(clip(1, TrackKind::Screen, 0, 4), 1);
  once.play_once = true;
  Clip looping = with_media(clip(2, TrackKind::Screen, 5, 4), 1);
  looping.looped = true;
  const Project p = project({once, looping}, {media(1, MediaKind::video, 3)});

  auto on = cmd::clip::clip_set_audio::run(p, loop({cid(1)}, true));
  ASSERT_TRUE(on) << on.error().message();
  EXPECT_TRUE(changed(on->at(0)).after.looped);
  // Playing once and looping contradict each other, so turning looping on has to clear the other
  // flag in the same change.
  EXPECT_FALSE(changed(on->at(0)).after.play_once);

  auto off = cmd::clip::clip_set_audio::run(p, loop({cid(2)}, false));
  ASSERT_TRUE(off) << off.error().message();
  EXPECT_FALSE(changed(off->at(0)).after.looped);
  // Without looping there are 3 s of media to show, so the clip of 4 s is shortened to 3 s.
  EXPECT_EQ(changed(off->at(0)).after.duration, secs(3));
}

// ---- through CommandCall as JSON ----

CommandCall call_of(const std::string& text) {
  // If the JSON isn't a valid call the failure is reported here with its message, and an empty
  // call is returned so that the error is never dereferenced as a value.
  auto call = CommandCall::from_value(json::parse(text));
  EXPECT_TRUE(call) << call.error().message;
  return call ? std::move(*call) : CommandCall{};
}

TEST(TimelineCommands, JsonCallsThroughTheDocument) {
  // One document takes the calls in turn, so the later checks build on the earlier edits and the
  // undo steps can be counted at the end.
  qm_core::edit::Document doc(with_zooms({block(1, span(1, 3))}));

  ASSERT_TRUE(doc.apply(call_of(R"({"command":"marker_add","args":{"kind":"note","time":0,)"
                                R"("title":"  Intro  ","color":" #ffb020 "}})")));
  ASSERT_EQ(doc.project().timeline.markers.size(), 1u);
  // The blanks round the title are trimmed, and the colour is trimmed and put in capitals before
  // it is stored.
  EXPECT_EQ(doc.project().timeline.markers[0].title, "Intro");
  EXPECT_EQ(doc.project().timeline.markers[0].color, "#FFB020");
  auto early = doc.apply(
      call_of(R"({"command":"marker_add","args":{"kind":"todo","time":-1,"title":"x"}})"));
  // Times in JSON are whole microseconds, so this marker sits 1 µs before zero. A refused call
  // must add no undo step, which the count at the end relies on.
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().message(), "markers can't sit before 0:00");

  ASSERT_TRUE(doc.apply(call_of(R"({"command":"zoom_split","args":{"zoom_id":")" +
                                zid(1).to_string() + R"(","at":2000000,"motion":"cut"}})")));
  ASSERT_EQ(doc.project().timeline.zooms.size(), 2u);
  // 2000000 µs is 2 s, so the block of 1 to 3 s now ends there and the new step takes over from
  // it.
  EXPECT_EQ(doc.project().timeline.zooms[0].range, span(1, 2));

  ASSERT_TRUE(doc.apply(
      call_of(R"({"command":"timeline_set_beat","args":{"beat":{"bpm":90,"first":0,"bar_offset":5,)"
              R"("range":{"start":0,"end":8000000}}}})")));
  ASSERT_TRUE(doc.project().timeline.beat);
  // 5 is 101 in binary, and its two low bits leave 1. The reduction applies to calls that arrive
  // as JSON too.
  EXPECT_EQ(doc.project().timeline.beat->bar_offset, 1);

  ASSERT_TRUE(doc.apply(
      call_of(R"({"command":"play_area_set","args":{"range":{"start":1000000,"end":2000000}}})")));
  EXPECT_EQ(doc.project().timeline.play_area, span(1, 2));

  ASSERT_TRUE(doc.apply(call_of(R"({"command":"zoom_delete","args":{"zoom_ids":[")" +
                                zid(1).to_string() + R"("]}})")));
  // Only the first half had the deleted id. The step made by the split has an id of its own and
  // stays.
  EXPECT_EQ(doc.project().timeline.zooms.size(), 1u);
  // Marker, split, beat, play area and delete: one step for each accepted call, and none for the
  // marker that was refused.
  EXPECT_EQ(doc.undo_steps().size(), 5u);
}

// ---- apply, undo, redo ----

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// Beat and play area are both set, so the rows that clear them have something for undo to bring
// back. With two blocks, undoing a delete also has to restore more than one.
Project zooms_beat_area() {
  Project p = with_zooms({block(1, span(1, 3)), block(2, span(4, 5))});
  p.timeline.beat = beat(100);
  p.timeline.play_area = span(0, 6);
  return p;
}

Project some_clips() {
  // Has x and y keys for the nudge to move and plays once, so the looping row changes two flags
  // that undo must restore. The second clip has media 10 s long, more than its own 4 s.
  Clip a = keyed(title(1, 0, 3));
  a.play_once = true;
  return project({a, with_media(clip(2, TrackKind::Screen, 0, 4), 1)},
                 {media(1, MediaKind::video, 10)});
}

const std::vector<Row>& rows() {
  using qm_core::model::sound::FadeShape;
  // In the fades row the 9 s fade out is longer than the clip of 4 s, so what is applied and
  // undone is the shortened value of 2 s. A beat command with no beat in it is the clearing one.
  static const std::vector<Row> table = {
      {"zoom_split", zooms_beat_area,
       [] { return std::vector{command(ZoomSplit{.zoom_id = zid(1), .strength = 3.0f})}; }},
      {"zoom_delete", zooms_beat_area,
       [] { return std::vector{command(ZoomDelete{{zid(2), zid(1)}})}; }},
      {"timeline_set_beat", zooms_beat_area,
       [] { return std::vector{command(TimelineSetBeat{beat(140, 1, 5, 3)})}; }},
      {"timeline_set_beat_clear", zooms_beat_area,
       [] { return std::vector{command(TimelineSetBeat{})}; }},
      {"play_area_set", zooms_beat_area,
       [] { return std::vector{command(PlayAreaSet{span(2, 4)})}; }},
      {"play_area_clear", zooms_beat_area, [] { return std::vector{command(PlayAreaClear{})}; }},
      {"clips_nudge", some_clips,
       [] {
         // Two clips on different tracks in one command, so a single undo has to put both back.
         return std::vector{
             command(ClipsNudge{.clip_ids = {cid(1), cid(2)}, .dx = 0.1f, .dy = 0.2f})};
       }},
      {"marker_add", some_clips,
       [] {
         cmd::marker::marker_add::MarkerAdd m;
         m.kind = qm_core::model::marker::MarkerKind::chapter;
         m.time = secs(1);
         m.title = "Chapter";
         // The end lies after the marker's own time of 1 s, so this marker covers a stretch and
         // isn't a single point.
         m.range_end = secs(2);
         return std::vector{command(m)};
       }},
      {"clip_set_loop", some_clips,
       [] { return std::vector{command(loop({cid(1), cid(2)}, true))}; }},
      {"clip_set_fades", some_clips,
       [] { return std::vector{command(fades({cid(2)}, secs(1), secs(9), FadeShape::Even))}; }},
      {"clip_set_space", some_clips,
       [] { return std::vector{command(ClipSetSpace{{cid(2)}, qm_core::model::sound::Space{}})}; }},
      {"clip_set_crossfade", some_clips,
       [] { return std::vector{command(ClipSetCrossfade{{cid(2)}, secs(2)})}; }},
      {"clip_set_sizing", some_clips,
       [] {
         // Neither clip has a sizing before this, so undo has to take it away again and not just
         // reset its fields.
         return std::vector{
             command(ClipSetSizing{{cid(1)}, qm_core::model::clip::LayerSizing{.absolute = true}})};
       }},
  };
  return table;
}

QM_ROUND_TRIP_ROWS(TimelineCommands, rows);

}  // namespace commands_timeline_test
