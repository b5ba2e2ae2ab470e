// Transitions at cuts: the cut searches, where a transition plays, and clip_set_transition's
// checks, defaults and what it keeps across a change of look.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_transition.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/logic/transitions.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_transition_test {

using namespace qm_test::clips;
namespace model = qm_core::model;
namespace logic = qm_core::logic;
using logic::TransitionPlace;
using model::clip::BuiltinSound;
using model::clip::ClipTransition;
using model::clip::TransitionEasing;
using model::clip::TransitionKind;
using model::clip::TransitionSound;
using model::timeline::Timeline;
using qm_core::EffectId;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_set_transition::ClipSetTransition;
using qm_core::commands::clip::clip_set_transition::run;
using qm_core::commands::clip::clip_set_transition::SoundPick;

// The ends of the time range, for checking that sums and distances don't overflow.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Start and length are set as whole microseconds after the clip is made. Passing them as seconds
// in a double would be too coarse for values near kMax, and the tests below depend on single
// microseconds.
Clip at_us(int n, TrackKind track, std::int64_t start, std::int64_t length,
           std::uint16_t lane = 0) {
  Clip c = clip(n, track, 0, 0, ClipKind::ScreenVideo, lane);
  c.start = Time::from_us(start);
  c.duration = Time::from_us(length);
  return c;
}

// ---- the cut searches ----

TEST(ClipBeforeCut, ClipsWithinFortyMillisecondsOfTheStartOnTheSameLane) {
  // The other clip starts at 0, so its length is also its end, which is measured against clip 2's
  // start at 4 s. A distance of 40000 µs counts on either side and 40001 doesn't. Even an exact
  // meeting is no cut when the lane or the track differs.
  struct Case {
    const char* name;
    Clip other;
    bool found;
  };
  const std::int64_t cut = 4000000;
  const Case cases[] = {
      {"ends 40000 early", at_us(1, TrackKind::Screen, 0, cut - 40000), true},
      {"ends 40000 late", at_us(1, TrackKind::Screen, 0, cut + 40000), true},
      {"ends 40001 early", at_us(1, TrackKind::Screen, 0, cut - 40001), false},
      {"ends 40001 late", at_us(1, TrackKind::Screen, 0, cut + 40001), false},
      {"another lane", at_us(1, TrackKind::Screen, 0, cut, 1), false},
      {"another track", at_us(1, TrackKind::Broll, 0, cut), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Timeline t;
    t.clips = {c.other, at_us(2, TrackKind::Screen, cut, 1000000)};
    const Clip* before = logic::clip_before_cut(t, cid(2));
    EXPECT_EQ(before != nullptr, c.found);
    // The search gives null when nothing matches, which half of the cases expect.
    if (before) {
      EXPECT_EQ(before->id, cid(1));
    }
  }
}

// Clip 3 ends at 4 s and clip 1 at 4.01 s, both within 40 ms of clip 2's start, so the place in
// the list decides. Clip 2 has no length and sits between them, where a search that didn't skip it
// could pick it.
TEST(ClipBeforeCut, TakesTheFirstMatchInListOrderAndNeverTheClipItself) {
  Timeline t;
  // Clip 2 sits at 0 with length 0, so it "ends where it starts": it must not find itself.
  t.clips = {at_us(3, TrackKind::Screen, 1000000, 3000000), at_us(2, TrackKind::Screen, 4000000, 0),
             at_us(1, TrackKind::Screen, 0, 4010000)};
  const Clip* before = logic::clip_before_cut(t, cid(2));
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->id, cid(3));
  // An id that isn't on the timeline gives null from both searches, not a failure.
  EXPECT_EQ(logic::clip_before_cut(t, cid(99)), nullptr);
  EXPECT_EQ(logic::clip_after_cut(t, cid(99)), nullptr);
}

TEST(ClipAfterCut, ClipsStartingWhereTheClipEnds) {
  Timeline t;
  // Clip 1 ends at 4 s and clip 2 starts 40000 µs later, just close enough. Clip 2 ends at 5.04 s
  // and clip 3 starts at 5.080001 s, one microsecond too far. Clip 3 has nothing after it.
  t.clips = {at_us(1, TrackKind::Screen, 0, 4000000), at_us(2, TrackKind::Screen, 4040000, 1000000),
             at_us(3, TrackKind::Screen, 5080001, 1000000)};
  const Clip* after = logic::clip_after_cut(t, cid(1));
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->id, cid(2));
  EXPECT_EQ(logic::clip_after_cut(t, cid(2)), nullptr);  // 40001 µs apart
  EXPECT_EQ(logic::clip_after_cut(t, cid(3)), nullptr);
}

// Plain signed addition or subtraction would overflow here, which is undefined in C++. Clip 1 ends
// at kMax - 10 + 100, which has to stop at kMax to meet clip 2. On lane 1 the distance between
// kMax and kMin doesn't fit in 64 bits either, and if it wrapped round to a small number it would
// look like a cut.
TEST(ClipBeforeCut, EndsAndDistancesHeldAtTheLimits) {
  Timeline t;
  // The end of clip 1 saturates at the limit, right where clip 2 starts.
  t.clips = {at_us(1, TrackKind::Screen, kMax - 10, 100), at_us(2, TrackKind::Screen, kMax, 5),
             at_us(3, TrackKind::Screen, kMin, 5, 1), at_us(4, TrackKind::Screen, kMax - 5, 5, 1)};
  const Clip* before = logic::clip_before_cut(t, cid(2));
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->id, cid(1));
  // Lane 1: an end at the top limit and a start at the bottom one are as far apart as can be.
  EXPECT_EQ(logic::clip_before_cut(t, cid(3)), nullptr);
  EXPECT_EQ(logic::clip_after_cut(t, cid(4)), nullptr);
}

TEST(TransitionPlaces, ACutWhenAClipEndsThereElseFromBelowOnBroll) {
  // Left at its defaults, since these cases depend only on whether a transition is present.
  const ClipTransition some{};
  struct Case {
    const char* name;
    std::vector<Clip> others;
    Clip clip;
    std::vector<TransitionPlace> want;
  };
  // Takes its own copy of the clip, so each row can be built in place.
  auto with = [&](Clip c, bool transition) {
    if (transition) c.transition_in = some;
    return c;
  };
  const Time at = Time::from_us(2000000);
  // In "B-roll cut" the clip before ends 10 ms early, and the place is still the start of the clip
  // that carries the transition. In "B-roll alone" a screen clip ends at the same moment, but on
  // another track, so it makes no cut. A screen clip with nothing before it has no place at all,
  // even with a transition set.
  const Case cases[] = {
      {"no transition",
       {at_us(1, TrackKind::Screen, 0, 2000000)},
       with(at_us(2, TrackKind::Screen, 2000000, 1000000), false),
       {}},
      {"screen cut",
       {at_us(1, TrackKind::Screen, 0, 2000000)},
       with(at_us(2, TrackKind::Screen, 2000000, 1000000), true),
       {{TransitionPlace::Kind::Cut, at}}},
      {"B-roll cut",
       {at_us(1, TrackKind::Broll, 0, 1990000)},
       with(at_us(2, TrackKind::Broll, 2000000, 1000000), true),
       {{TransitionPlace::Kind::Cut, at}}},
      {"B-roll alone",
       {at_us(1, TrackKind::Screen, 0, 2000000)},
       with(at_us(2, TrackKind::Broll, 2000000, 1000000), true),
       {{TransitionPlace::Kind::FromBelow, at}}},
      {"screen alone", {}, with(at_us(2, TrackKind::Screen, 2000000, 1000000), true), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Timeline t;
    t.clips = c.others;
    // Goes in last, after its neighbours, so the search has to look at the clips ahead of it in
    // the list.
    t.clips.push_back(c.clip);
    EXPECT_EQ(logic::transition_places(t, c.clip), c.want);
  }
}

// ---- clip_set_transition ----

// Screen lane 0: 1 (0–4 s) cuts to 2 (4–9 s). Screen lane 1: 7 (8.8–10 s, 1.2 s) cuts to
// 6 (10–11.5 s). B-roll: 3 alone at 2–5 s. Camera: 4 (0–4 s) cuts to 5 (4–8 s).
// Media 1 is a sound, 2 a video. Effect 1 falls back to iris, runs 0.9 s and has two variants;
// effect 2 runs only 50 ms.
Project cuts() {
  // The two lanes keep the pairs apart: clip 7 starts at 8.8 s, before clip 2 ends at 9 s, and
  // doesn't disturb it. Clip 7 is shorter than clip 6, so the clip before is what limits a long
  // transition there.
  std::vector<Clip> clips = {
      clip(1, TrackKind::Screen, 0, 4),
      clip(2, TrackKind::Screen, 4, 5),
      clip(3, TrackKind::Broll, 2, 3, ClipKind::Broll),
      clip(4, TrackKind::Camera, 0, 4, ClipKind::CameraVideo),
      clip(5, TrackKind::Camera, 4, 4, ClipKind::CameraVideo),
      clip(6, TrackKind::Screen, 10, 1.5, ClipKind::ScreenVideo, 1),
      clip(7, TrackKind::Screen, 8.8, 1.2, ClipKind::ScreenVideo, 1),
  };
  Project p =
      project(std::move(clips), {media(1, MediaKind::audio, 2), media(2, MediaKind::video, 2)});
  model::project::ProjectEffect e1;
  e1.id = id_of<EffectId>(1);
  e1.name = "Iris plus";
  e1.fallback = TransitionKind::iris;
  e1.duration = Time::from_us(900000);
  // Two named variants make 0–2 valid, not 0–1: variant 0 is accepted besides them.
  e1.variants = {{"Wide", {}}, {"Narrow", {}}};
  model::project::ProjectEffect e2;
  e2.id = id_of<EffectId>(2);
  e2.name = "Blink";
  // Below the 100 ms minimum on purpose. A length taken from an effect goes through the same check
  // as one given in the arguments, so using this effect without a length is refused.
  e2.duration = Time::from_us(50000);
  p.effects = {e1, e2};
  return p;
}

// Writes the transition straight into the project and skips the command's checks. Tests can then
// start from states the command would refuse to make, such as a transition on a camera clip or a
// peak of 20.
Project with_transition(Project p, int n, ClipTransition t) {
  for (Clip& c : p.timeline.clips)
    if (c.id == cid(n)) c.transition_in = t;
  return p;
}

// Built-in sounds are named by their place in the catalogue, and 0 is valid as long as the
// catalogue isn't empty. That is checked here, so an empty one fails with a clear reason.
std::uint16_t first_builtin() {
  const auto catalogue = model::clip::transition_sound_catalogue();
  EXPECT_FALSE(catalogue.empty());
  return 0;
}

// A film burn on clip 2 with everything set away from its defaults.
ClipTransition burn() {
  // A film burn lasts 1 s by default and has variants 0–3, so 1.5 s and variant 3 both stand out.
  // If a change of look resets one of these fields or keeps it wrongly, the comparison sees it.
  ClipTransition t;
  t.kind = TransitionKind::film_burn;
  t.duration = Time::from_us(1500000);
  t.variant = 3;
  t.easing = TransitionEasing::ease_in;
  t.sound = true;
  t.sound_with = TransitionSound::builtin(first_builtin());
  t.sound_volume = 0.5f;
  t.sound_offset = Time::from_us(200000);
  return t;
}

// Everything not set here stays at the struct's defaults: variant 0, no sound, no peak. A speed
// ramp needs its peak added by the caller, because the command fills one in.
ClipTransition look(TransitionKind kind, std::int64_t length_us) {
  ClipTransition t;
  t.kind = kind;
  t.duration = Time::from_us(length_us);
  return t;
}

// With no function the arguments hold the clip id alone, which asks the command to remove the
// transition.
ClipSetTransition args(int n, std::function<void(ClipSetTransition&)> fn = {}) {
  ClipSetTransition a;
  a.clip_id = cid(n);
  if (fn) fn(a);
  return a;
}

// The inner lambda holds `fn` and `k` by reference. That works because args() calls it before
// returning and doesn't keep it.
ClipSetTransition kind(int n, TransitionKind k, std::function<void(ClipSetTransition&)> fn = {}) {
  return args(n, [&](ClipSetTransition& a) {
    a.kind = k;
    if (fn) fn(a);
  });
}

std::string text(const std::optional<ClipTransition>& t) {
  return t ? qm_core::rec::to_text(*t) : std::string("none");
}

// The transition the single clip change leaves on clip `n`.
std::optional<ClipTransition> set_on(const Result& r, int n) {
  EXPECT_TRUE(r && r->size() == 1) << refusal(r);
  if (!r || r->size() != 1) return std::nullopt;
  const auto& c = changed(r->front());
  // Both sides must be the clip asked for, so a change to its neighbour at the cut isn't taken for
  // the right one.
  EXPECT_EQ(c.before.id, cid(n));
  EXPECT_EQ(c.after.id, cid(n));
  return c.after.transition_in;
}

// Cases named "before" break two rules at once to pin which one is reported. Giving both a look
// and an effect is refused before the effect is looked up, as effect 9 doesn't exist. The locked
// lane is refused even though clip 2 has no transition to remove.
TEST(ClipSetTransition, RefusalsInTheirOrder) {
  // Comparisons with NaN are false, so a check written as "below the minimum or above the maximum"
  // would let it through. Peak and volume each have a case for it.
  const float nan = std::nanf("");
  Project locked = cuts();
  lock(locked, TrackKind::Screen, 0);
  // The reversed clip is the one after the cut and the frozen clip the one before it, so each side
  // is tested by itself.
  Project reversed = cuts();
  for (Clip& c : reversed.timeline.clips)
    if (c.id == cid(2)) c.reverse = true;
  Project frozen = cuts();
  for (Clip& c : frozen.timeline.clips)
    if (c.id == cid(1)) c.kind = ClipKind::FreezeFrame;
  // An out-of-range peak from a file is checked when the transition changes.
  ClipTransition wild = look(TransitionKind::speed_ramp, 1000000);
  // The allowed peak is 2–16. The case that uses this project changes only the easing, yet the
  // peak it would keep is checked again and refused.
  wild.peak = 20;
  const Project wild_ramp = with_transition(cuts(), 2, wild);

  struct Case {
    const char* name;
    Project project;
    ClipSetTransition args;
    std::string refused;
  };
  const Project p = cuts();
  // Bounds are tried one microsecond outside: 99999 and 3000001 for the length, 1000001 for the
  // offset. The kMin cases expect the number printed in full, which would go wrong if the sign
  // were flipped, since 64 bits can't hold its positive value.
  const Case cases[] = {
      {"missing clip", p, kind(99, TransitionKind::dissolve),
       "clip " + cid(99).to_string() + " not found"},
      {"locked lane, even for a removal", locked, args(2),
       "lane Screen #0 is locked: unlock it with lane_set_locked"},
      {"kind and effect", p,
       kind(2, TransitionKind::dissolve, [](auto& a) { a.effect = id_of<EffectId>(9); }),
       "give `kind` (a built-in look) or `effect` (a Rovuzedira Vir effect), not both"},
      {"missing effect", p, args(2, [](auto& a) { a.effect = id_of<EffectId>(9); }),
       "effect " + id_of<EffectId>(9).to_string() + " not found"},
      {"nothing to change yet", p, args(2, [](auto& a) { a.easing = TransitionEasing::ease_in; }),
       "no transition here yet: give `kind` to add one"},
      {"camera track with a cut", p, kind(5, TransitionKind::dissolve),
       "transitions go between video clips (recordings and B-roll)"},
      {"screen clip with nothing before", p, kind(1, TransitionKind::dissolve),
       "a transition needs a clip before it: none ends where this one starts on its lane"},
      {"too long", p,
       kind(2, TransitionKind::dissolve, [](auto& a) { a.duration = Time::from_us(3000001); }),
       "duration must be 100000–3000000 (got 3000001)"},
      {"too short before a bad variant", p,
       kind(2, TransitionKind::dissolve,
            [](auto& a) {
              // Both values are out of range, a dissolve having only variant 0. The length is
              // checked first, so the variant isn't mentioned.
              a.duration = Time::from_us(99999);
              a.variant = 9;
            }),
       "duration must be 100000–3000000 (got 99999)"},
      {"an effect's own length", p, args(2, [](auto& a) { a.effect = id_of<EffectId>(2); }),
       "duration must be 100000–3000000 (got 50000)"},
      {"negative length", p,
       kind(2, TransitionKind::dissolve, [](auto& a) { a.duration = Time::from_us(kMin); }),
       "duration must be 100000–3000000 (got " + std::to_string(kMin) + ")"},
      {"second variant of a one-variant look", p,
       kind(2, TransitionKind::dissolve, [](auto& a) { a.variant = 1; }),
       "variant must be 0–0 (got 1)"},
      {"past a four-variant look", p,
       kind(2, TransitionKind::film_burn, [](auto& a) { a.variant = 4; }),
       "variant must be 0–3 (got 4)"},
      {"past an effect's variants", p,
       args(2,
            [](auto& a) {
              // The effect falls back to iris, which alone would allow variant 3. While the effect
              // exists, its own count sets the limit.
              a.effect = id_of<EffectId>(1);
              a.variant = 3;
            }),
       "variant must be 0–2 (got 3)"},
      {"speed ramp from below", p, kind(3, TransitionKind::speed_ramp),
       "a speed ramp goes at a cut between two clips"},
      {"speed ramp into a reversed clip", reversed, kind(2, TransitionKind::speed_ramp),
       "a speed ramp needs both clips playing forwards (not reversed or frozen)"},
      {"speed ramp from a frozen clip", frozen, kind(2, TransitionKind::speed_ramp),
       "a speed ramp needs both clips playing forwards (not reversed or frozen)"},
      {"peak too low", p, kind(2, TransitionKind::speed_ramp, [](auto& a) { a.peak = 1.5f; }),
       "peak 1.5 is out of range: 2–16×"},
      {"peak NaN", p, kind(2, TransitionKind::speed_ramp, [=](auto& a) { a.peak = nan; }),
       "peak NaN is out of range: 2–16×"},
      {"peak kept from a file", wild_ramp,
       args(2, [](auto& a) { a.easing = TransitionEasing::ease_out; }),
       "peak 20 is out of range: 2–16×"},
      {"peak on another look before a bad sound", p,
       kind(2, TransitionKind::dissolve,
            [](auto& a) {
              // A peak of 6 would be fine for a speed ramp; here it is refused because of the
              // look. The sound is a video and would be refused too, but later.
              a.peak = 6;
              a.sound_with = SoundPick(mid(2));
            }),
       "`peak` is for the speed ramp only"},
      {"sound from a video", p,
       kind(2, TransitionKind::dissolve, [](auto& a) { a.sound_with = SoundPick(mid(2)); }),
       "a transition's sound is an audio file in the project"},
      {"sound from missing media", p,
       kind(2, TransitionKind::dissolve, [](auto& a) { a.sound_with = SoundPick(mid(9)); }),
       "a transition's sound is an audio file in the project"},
      {"volume too loud before a bad offset", p,
       kind(2, TransitionKind::dissolve,
            [](auto& a) {
              // The offset is also far out of range, so this shows that the volume is checked
              // first.
              a.sound_volume = 2.5f;
              a.sound_offset = Time::from_us(kMax);
            }),
       "sound_volume goes from 0 to 2"},
      {"volume below 0", p,
       kind(2, TransitionKind::dissolve, [](auto& a) { a.sound_volume = -0.1f; }),
       "sound_volume goes from 0 to 2"},
      {"volume NaN", p, kind(2, TransitionKind::dissolve, [=](auto& a) { a.sound_volume = nan; }),
       "sound_volume goes from 0 to 2"},
      {"offset too late", p,
       kind(2, TransitionKind::dissolve, [](auto& a) { a.sound_offset = Time::from_us(1000001); }),
       "sound_offset must be -1000000–1000000 (got 1000001)"},
      {"offset too early", p,
       kind(2, TransitionKind::dissolve, [](auto& a) { a.sound_offset = Time::from_us(kMin); }),
       "sound_offset must be -1000000–1000000 (got " + std::to_string(kMin) + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(c.project, c.args);
    // Stops the test when the command accepts, because there is no error to read on the next line.
    ASSERT_FALSE(r) << "accepted";
    EXPECT_EQ(r.error().message(), c.refused);
  }
}

// The message is made from a typed error that callers can read field by field. Bounds and value
// are held as text, so the same error type can serve numbers of different kinds.
TEST(ClipSetTransition, OutOfRangeNamesItsFieldAndBounds) {
  const Result r = run(cuts(), kind(2, TransitionKind::film_burn, [](auto& a) { a.variant = 7; }));
  ASSERT_FALSE(r);
  const auto* e = r.error().as<qm_core::edit::error::OutOfRange>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(*e, (qm_core::edit::error::OutOfRange{"variant", "0", "3", "7"}));
}

TEST(ClipSetTransition, NewTransitionsStartFromTheLookOrTheEffect) {
  // With nothing but the look given, a speed ramp gets a length of 1 s and a peak of 6.
  ClipTransition ramp = look(TransitionKind::speed_ramp, 1000000);
  ramp.peak = 6;
  // Giving only an effect sets three fields: the look from its fallback, the length of 0.9 s, and
  // the effect's id, so that it can be found again.
  ClipTransition iris_effect = look(TransitionKind::iris, 900000);
  iris_effect.effect = id_of<EffectId>(1);
  iris_effect.variant = 2;
  ClipTransition peak16 = ramp;
  peak16.peak = 16;
  ClipTransition burn3 = look(TransitionKind::film_burn, 1000000);
  burn3.variant = 3;
  ClipTransition eased = look(TransitionKind::dissolve, 600000);
  eased.easing = TransitionEasing::ease_in_out;

  struct Case {
    const char* name;
    ClipSetTransition args;
    int clip;
    ClipTransition want;
  };
  // The wanted lengths are the defaults of each look, for example 0.6 s for a dissolve and 1.2 s
  // for ink. On clip 6 a length of 1.1 s fits both clips and is kept. There, 2 s is within the
  // allowed range but is cut to 1.2 s, the shorter of the two clips, without a refusal.
  const Case cases[] = {
      {"dissolve", kind(2, TransitionKind::dissolve), 2, look(TransitionKind::dissolve, 600000)},
      {"last of the 0.6 s looks", kind(2, TransitionKind::scribble), 2,
       look(TransitionKind::scribble, 600000)},
      {"light scrawl", kind(2, TransitionKind::light_scrawl), 2,
       look(TransitionKind::light_scrawl, 800000)},
      {"prism flare", kind(2, TransitionKind::prism_flare), 2,
       look(TransitionKind::prism_flare, 900000)},
      {"wipe left", kind(2, TransitionKind::wipe_left), 2, look(TransitionKind::wipe_left, 600000)},
      {"light leak", kind(2, TransitionKind::light_leak), 2,
       look(TransitionKind::light_leak, 1200000)},
      {"zoom blur", kind(2, TransitionKind::zoom_blur), 2, look(TransitionKind::zoom_blur, 500000)},
      {"ink", kind(2, TransitionKind::ink), 2, look(TransitionKind::ink, 1200000)},
      {"speed ramp with its default peak", kind(2, TransitionKind::speed_ramp), 2, ramp},
      {"peak 16", kind(2, TransitionKind::speed_ramp, [](auto& a) { a.peak = 16; }), 2, peak16},
      {"effect's look, length and last variant",
       args(2,
            [](auto& a) {
              // 2 is the highest variant effect 1 allows, one below the refused case above.
              a.effect = id_of<EffectId>(1);
              a.variant = 2;
            }),
       2, iris_effect},
      {"fourth variant", kind(2, TransitionKind::film_burn, [](auto& a) { a.variant = 3; }), 2,
       burn3},
      {"longest",
       kind(2, TransitionKind::dissolve, [](auto& a) { a.duration = Time::from_us(3000000); }), 2,
       look(TransitionKind::dissolve, 3000000)},
      {"shortest",
       kind(2, TransitionKind::dissolve, [](auto& a) { a.duration = Time::from_us(100000); }), 2,
       look(TransitionKind::dissolve, 100000)},
      {"easing",
       kind(2, TransitionKind::dissolve, [](auto& a) { a.easing = TransitionEasing::ease_in_out; }),
       2, eased},
      {"B-roll from below", kind(3, TransitionKind::dissolve), 3,
       look(TransitionKind::dissolve, 600000)},
      // Clip 6 is 1.5 s long; clip 7 before it 1.2 s.
      {"lowered to the clip before",
       kind(6, TransitionKind::dissolve, [](auto& a) { a.duration = secs(1.1); }), 6,
       look(TransitionKind::dissolve, 1100000)},
      {"2 s into the clips of 1.5 and 1.2 s",
       kind(6, TransitionKind::dissolve, [](auto& a) { a.duration = secs(2); }), 6,
       look(TransitionKind::dissolve, 1200000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = set_on(run(cuts(), c.args), c.clip);
    // Compared as a plain truth value with both sides written out as text, so a failure shows
    // which fields differ.
    EXPECT_TRUE(got == c.want) << text(got) << "\nwanted " << text(c.want);
  }
}

// The companion of the clip 6 cases above, with the limit on the other side. Clip 7 now runs 5–10
// s and still ends where clip 6 starts, so the cut remains, but clip 6 at 1.5 s is the shorter one
// and 2 s becomes 1.5 s.
TEST(ClipSetTransition, ShortenedToTheClipItLeadsInto) {
  Project p = cuts();
  for (Clip& c : p.timeline.clips)
    if (c.id == cid(7)) {  // no longer the shorter one
      c.start = secs(5);
      c.duration = secs(5);
    }
  const auto got =
      set_on(run(p, kind(6, TransitionKind::dissolve, [](auto& a) { a.duration = secs(2); })), 6);
  EXPECT_TRUE(got == look(TransitionKind::dissolve, 1500000)) << text(got);
}

TEST(ClipSetTransition, SoundPicksVolumesAndOffsets) {
  const std::uint16_t builtin = first_builtin();
  // Builds the expected result from a plain dissolve. A volume or offset left out here must be
  // empty in the result as well, not stored as 1 or 0.
  auto sound = [](ClipTransition t, bool on, std::optional<TransitionSound> with,
                  std::optional<float> volume = {}, std::optional<std::int64_t> offset = {}) {
    t.sound = on;
    t.sound_with = with;
    t.sound_volume = volume;
    if (offset) t.sound_offset = Time::from_us(*offset);
    return t;
  };
  const ClipTransition d = look(TransitionKind::dissolve, 600000);
  struct Case {
    const char* name;
    std::function<void(ClipSetTransition&)> fn;
    ClipTransition want;
  };
  // A pick has three forms: a built-in sound, an audio file, or the look's own sound, written as
  // Unit. The first two switch the sound on and the third leaves it off. A volume of 1.0000005 is
  // stored as no volume, so the comparison with 1 has a small tolerance.
  const Case cases[] = {
      {"a built-in sound switches it on",
       [&](auto& a) { a.sound_with = SoundPick(BuiltinSound{builtin}); },
       sound(d, true, TransitionSound::builtin(builtin))},
      {"a sound file switches it on", [](auto& a) { a.sound_with = SoundPick(mid(1)); },
       sound(d, true, TransitionSound::media(mid(1)))},
      {"the look's own does not", [](auto& a) { a.sound_with = SoundPick(qm_core::rec::Unit{}); },
       sound(d, false, {})},
      {"sound given wins over the pick",
       [&](auto& a) {
         // The explicit switch decides over the pick, but the pick is still stored, so the chosen
         // sound is there when it is switched on later.
         a.sound_with = SoundPick(BuiltinSound{builtin});
         a.sound = false;
       },
       sound(d, false, TransitionSound::builtin(builtin))},
      {"sound on alone", [](auto& a) { a.sound = true; }, sound(d, true, {})},
      {"volume next to 1 is left out", [](auto& a) { a.sound_volume = 1.0000005f; },
       sound(d, false, {})},
      {"volume 0 and 2 are kept",
       [](auto& a) {
         // Zero is a real volume and must not be taken for "not given". The offset of -1 s is the
         // earliest one accepted.
         a.sound_volume = 0;
         a.sound_offset = Time::from_us(-1000000);
       },
       sound(d, false, {}, 0.0f, -1000000)},
      {"volume 2, offset at the late end",
       [](auto& a) {
         // The loudest volume and the latest offset, both inclusive.
         a.sound_volume = 2;
         a.sound_offset = Time::from_us(1000000);
       },
       sound(d, false, {}, 2.0f, 1000000)},
      {"offset 0 is left out", [](auto& a) { a.sound_offset = Time{}; }, sound(d, false, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = set_on(run(cuts(), kind(2, TransitionKind::dissolve, c.fn)), 2);
    EXPECT_TRUE(got == c.want) << text(got) << "\nwanted " << text(c.want);
  }
}

// A change of look keeps the length and easing, keeps the variant if the new look has that many,
// and starts the sound afresh. A change without a new look touches only the field that was given.
TEST(ClipSetTransition, ChangesKeepOrResetWhatTheLookOwns) {
  const ClipTransition had = burn();
  // Works on a copy of the old transition, so each wanted value is written as the old one plus its
  // differences.
  auto edit = [](ClipTransition t, std::function<void(ClipTransition&)> fn) {
    fn(t);
    return t;
  };
  // The state after a change of look: sound off, with no pick, volume or offset of its own.
  auto fresh_sound = [](ClipTransition& t) {
    t.sound = false;
    t.sound_with.reset();
    t.sound_volume.reset();
    t.sound_offset.reset();
  };
  ClipTransition iris_had = look(TransitionKind::iris, 900000);
  iris_had.effect = id_of<EffectId>(1);
  iris_had.variant = 2;
  iris_had.sound = true;
  // As when an effect is gone but a clip still refers to it. The variant is then checked against
  // iris, which allows 0–3, so 3 is accepted although effect 1 would stop at 2. The old effect id
  // is kept.
  ClipTransition gone_effect = iris_had;
  gone_effect.effect = id_of<EffectId>(9);  // not in the project
  ClipTransition ramp = look(TransitionKind::speed_ramp, 1000000);
  // Differs from the default of 6, so a peak that was reset instead of kept would show.
  ramp.peak = 10;
  // The sound is off but its pick is still stored. Changing the easing must not take that pick as
  // a reason to switch the sound on again.
  ClipTransition muted = had;
  muted.sound = false;

  struct Case {
    const char* name;
    ClipTransition had;
    ClipSetTransition args;
    ClipTransition want;
  };
  const Case cases[] = {
      {"another look keeps length and easing only", had, kind(2, TransitionKind::dissolve),
       edit(had,
            [&](ClipTransition& t) {
              // The old variant 3 doesn't exist for a dissolve, which has one variant, so it falls
              // back to 0. The 1.5 s length and the easing stay.
              t.kind = TransitionKind::dissolve;
              t.variant = 0;
              fresh_sound(t);
            })},
      {"another four-variant look keeps the variant", had, kind(2, TransitionKind::iris),
       edit(had,
            [&](ClipTransition& t) {
              // Iris has four variants as well, so variant 3 is still valid and isn't reset.
              t.kind = TransitionKind::iris;
              fresh_sound(t);
            })},
      {"a new length keeps the rest", had, args(2, [](auto& a) { a.duration = secs(2.5); }),
       edit(had, [](ClipTransition& t) { t.duration = secs(2.5); })},
      {"a sound switched off stays off", muted,
       args(2, [](auto& a) { a.easing = TransitionEasing::linear; }),
       edit(muted, [](ClipTransition& t) { t.easing = TransitionEasing::linear; })},
      {"an effect starts its sound afresh and drops a variant past its own", had,
       args(2, [](auto& a) { a.effect = id_of<EffectId>(1); }),
       edit(had,
            [&](ClipTransition& t) {
              // Effect 1 allows variants 0–2, so 3 drops to 0. The length stays at 1.5 s: the
              // effect's own 0.9 s is used only for a new transition.
              t.kind = TransitionKind::iris;
              t.effect = id_of<EffectId>(1);
              t.variant = 0;
              fresh_sound(t);
            })},
      {"the effect's look picked as a built-in one", iris_had, kind(2, TransitionKind::iris),
       edit(iris_had,
            [&](ClipTransition& t) {
              // The look is iris before and after, but letting go of the effect still counts as a
              // change of look, so the sound is reset. Variant 2 fits iris and stays, as does the
              // 0.9 s length.
              t.effect.reset();
              fresh_sound(t);
            })},
      {"a missing effect counts the look's variants", gone_effect,
       args(2, [](auto& a) { a.variant = 3; }),
       edit(gone_effect, [](ClipTransition& t) { t.variant = 3; })},
      {"a ramp keeps its peak", ramp, args(2, [](auto& a) { a.duration = secs(2); }),
       edit(ramp, [](ClipTransition& t) { t.duration = secs(2); })},
      {"leaving the ramp drops the peak", ramp, kind(2, TransitionKind::dissolve),
       edit(ramp,
            [](ClipTransition& t) {
              // A peak left on a dissolve would break the rule that only speed ramps have one, so
              // it has to go with the look.
              t.kind = TransitionKind::dissolve;
              t.variant = 0;
              t.peak.reset();
            })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = set_on(run(with_transition(cuts(), 2, c.had), c.args), 2);
    EXPECT_TRUE(got == c.want) << text(got) << "\nwanted " << text(c.want);
  }
}

// A call with only the clip id means removal, and with nothing there it succeeds with an empty
// list of changes. Clips 4 and 5 are on the camera track, where setting a transition is refused,
// so the track check must not stand in the way of a removal.
TEST(ClipSetTransition, RemovingAndChangingNothing) {
  const Project p = cuts();
  // Nothing to remove: no change, on any track.
  for (int n : {2, 3, 4, 5}) {
    SCOPED_TRACE(n);
    const Result r = run(p, args(n));
    ASSERT_TRUE(r) << refusal(r);
    EXPECT_TRUE(r->empty());
  }
  // A transition goes, even where none could be set now.
  for (int n : {2, 5}) {
    // Clip 5 is the camera clip; its transition can only have been put there directly by
    // with_transition.
    SCOPED_TRACE(n);
    const auto gone = set_on(run(with_transition(p, n, burn()), args(n)), n);
    EXPECT_FALSE(gone) << text(gone);
  }
  // Asking for what is there already changes nothing; the look again keeps its sound.
  const Result same = run(with_transition(p, 2, burn()), kind(2, TransitionKind::film_burn));
  // Naming the look that is already there is no change of look, so the sound, the variant and the
  // 1.5 s length are all kept. The result equals what was there, and no change is reported.
  ASSERT_TRUE(same) << refusal(same);
  EXPECT_TRUE(same->empty());
}

// The only test here that checks the JSON field names, the command's label and the text form of a
// built-in sound; the ones above call the command with ready-made arguments.
TEST(ClipSetTransition, ThroughTheCommandCallFromJson) {
  const std::string id = cid(2).to_string();
  // JSON names a built-in sound by its text id, while the stored transition holds its index, so
  // reading has to look it up in the catalogue.
  const std::string sound = std::string(model::clip::builtin_transition_sound_id(first_builtin()));
  auto call = qm_core::rec::from_text<CommandCall>(
      R"({"command":"clip_set_transition","args":{"clip_id":")" + id +
      R"(","kind":"film_burn","variant":2,"easing":"ease_out","sound_with":{"builtin":")" + sound +
      R"("},"sound_volume":0.25,"sound_offset":-5000}})");
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->label(), "Transition");
  const Project p = cuts();
  const auto got = set_on(call->apply(p), 2);
  // The JSON gives no length, so the film burn's default of 1 s is expected.
  ClipTransition want = look(TransitionKind::film_burn, 1000000);
  want.variant = 2;
  want.easing = TransitionEasing::ease_out;
  // The JSON has no "sound" field; the built-in pick is what switches it on.
  want.sound = true;
  want.sound_with = TransitionSound::builtin(first_builtin());
  want.sound_volume = 0.25f;
  want.sound_offset = Time::from_us(-5000);
  EXPECT_TRUE(got == want) << text(got);

  // Only the clip id: the transition there goes.
  auto remove = qm_core::rec::from_text<CommandCall>(
      R"({"command":"clip_set_transition","args":{"clip_id":")" + id + R"("}})");
  ASSERT_TRUE(remove) << remove.error().message;
  EXPECT_FALSE(set_on(remove->apply(with_transition(p, 2, want)), 2));
}

// ---- apply, undo, redo ----

Project cuts_with_burn() { return with_transition(cuts(), 2, burn()); }

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// Each row starts from a fresh project. Between them they cover a transition added at a cut, one
// added from below, one replaced and one removed. Changing the film burn to a speed ramp drops its
// sound settings and adds a peak, so undo has several fields to bring back.
const std::vector<Row>& rows() {
  static const std::vector<Row> rows = {
      {"transition_added", cuts,
       [] { return std::vector{command(kind(2, TransitionKind::dissolve))}; }},
      {"transition_from_below", cuts,
       [] { return std::vector{command(kind(3, TransitionKind::light_leak))}; }},
      {"transition_look_changed", cuts_with_burn,
       [] { return std::vector{command(kind(2, TransitionKind::speed_ramp))}; }},
      {"transition_removed", cuts_with_burn, [] { return std::vector{command(args(2))}; }},
  };
  return rows;
}

QM_ROUND_TRIP_ROWS(Transitions, rows);

}  // namespace commands_transition_test
