// Deleting clips with the Effect layers that play on them; clip effects put on clips, changed
// and taken off, with the effect lookup and the heavy-effect limit; the built-in preset
// catalogue and effects table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"
#include "qm/core/commands/clip/clip_effects.hpp"
#include "qm/core/commands/clip/clip_extract_audio.hpp"
#include "qm/core/commands/clip/clip_set_motion_blur.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"
#include "logic/effect_lookup.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/clip_effect/settings.hpp"
#include "support/clip_fixtures.hpp"
#include "support/rec_test_support.hpp"
#include "support/round_trip.hpp"

namespace commands_delete_test {

using namespace qm_test::clips;
namespace ce = qm_core::model::clip_effect;
namespace ch = qm_core::edit::change;
namespace mc = qm_core::model::clip;
namespace logic = qm_core::logic;
using ce::ClipEffect;
using ce::ClipEffectSettings;
using ce::CostClass;
using ce::EffectSpan;
using mc::ControlSetting;
using mc::EffectTarget;
using mc::LabEffectContent;
using qm_core::EffectId;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_delete::ClipDelete;
using qm_core::commands::clip::clip_effects::ClipEffectApply;
using qm_core::commands::clip::clip_effects::ClipEffectClear;
using qm_core::commands::clip::clip_effects::ClipEffectUpdate;
using qm_core::model::project::ProjectEffect;
using qm_core::model::project::Shared;

// Every ordered comparison with NaN is false, so a check that only asks whether an amount is below
// 0 or above 1 would let it through. The amount_nan rows of apply and update hold the commands to
// refusing it.
const float nan = std::nanf("");

// The fixture's effect numbers go straight in, because Effect is an unscoped enum and converts to
// int. The same number has to be used in the project, the command and the expected message.
EffectId eid(int n) { return id_of<EffectId>(n); }

// The length is the effect's own duration, which counts when an entry on a clip gives none. Only
// the number of variants matters to these tests, so they are left default-made.
ProjectEffect clip_effect(int n, std::string name, CostClass cost, EffectSpan span, double length,
                          std::size_t variants = 0) {
  ProjectEffect e;
  e.id = eid(n);
  e.name = std::move(name);
  e.kind = ce::EffectKind::clip;
  e.duration = secs(length);
  e.variants.resize(variants);
  ClipEffectSettings s;
  s.span = span;
  s.cost_class = cost;
  // Settings are optional on an effect; Plain, made by hand in effects(), goes without them to
  // reach the fallback to heavy and whole.
  e.clip = s;
  return e;
}

// The values start at 1 and follow the order of the list in effects(), since one test finds an
// effect at index n - 1; add or move an entry in both places together. The fixed int type also
// makes Effect(40) a valid value, which the refusal tests use for an effect no project holds.
enum Effect : int {
  glow = 1,  // light, whole, two variants
  shake,     // heavy, outro 1.5 s
  plain,     // a clip effect without settings of its own: heavy, whole
  wipe,      // a transition
  blast,     // heavy, intro 5 s
  echo,      // light, length 1.5 s
};

// Holds one effect for each way the lookup and the heavy limit can go. The order must match the
// enum above.
std::vector<Shared<ProjectEffect>> effects() {
  ProjectEffect p;
  p.id = eid(plain);
  p.name = "Plain";
  p.kind = ce::EffectKind::clip;
  // No kind is set here, so the transition refusals below rest on the kind a ProjectEffect has by
  // default.
  ProjectEffect w;
  w.id = eid(wipe);
  w.name = "Wipe";
  return {clip_effect(glow, "Glow", CostClass::light, EffectSpan::Whole, 1, 2),
          clip_effect(shake, "Shake", CostClass::heavy, EffectSpan::Outro, 1.5),
          p,
          w,
          clip_effect(blast, "Blast", CostClass::heavy, EffectSpan::Intro, 5),
          clip_effect(echo, "Echo", CostClass::light, EffectSpan::Length, 1.5)};
}

// The target decides what a deletion does to the layer: one aimed at a clip goes with that clip,
// one aimed at what is below stays. All layers run 0–10 s, so base() gives each its own lane.
Clip layer(int n, std::uint16_t lane, EffectTarget target) {
  Clip c = clip(n, TrackKind::Effects, 0, 10, ClipKind::Effect, lane);
  LabEffectContent content;
  content.effect = eid(glow);
  content.target = std::move(target);
  c.content = mc::ClipContent(content);
  return c;
}

// Clips: 1 screen video 0–10 s (media 1); 2 a title 0–4 s; 3 a picture 0–5 s (media 2);
// 4 camera video 0–3 s (media 1); Effect layers 10 on clip 1 (lane 0), 11 on what is below
// (lane 1) and 12 on clip 3 (lane 2).
Project base() {
  Project p =
      project({with_media(clip(1, TrackKind::Screen, 0, 10), 1), title(2, 0, 4),
               with_media(clip(3, TrackKind::Images, 0, 5, ClipKind::Image), 2),
               with_media(clip(4, TrackKind::Camera, 0, 3, ClipKind::CameraVideo), 1),
               layer(10, 0, EffectTarget::clip(cid(1))), layer(11, 1, EffectTarget::below()),
               layer(12, 2, EffectTarget::clip(cid(3)))},
              {media(1, MediaKind::video, 60), media(2, MediaKind::image, std::nullopt)});
  // Clips and layers refer to effects by id only, so the list can be filled in after the timeline
  // is built.
  p.effects = effects();
  return p;
}

// Takes the project by value, so a case row can lock a lane inline without touching the project it
// was copied from.
Project locked(Project p, TrackKind track, std::uint16_t lane) {
  lock(p, track, lane);
  return p;
}

std::string not_found(int n) { return "clip " + cid(n).to_string() + " not found"; }

// =====================================================================================
// Delete
// =====================================================================================

std::vector<ClipId> removed_ids(const Result& r) {
  // A refused command records a failure and gives an empty list, so the caller's comparison fails
  // as well instead of reading a result that isn't there. A change of another kind is reported and
  // skipped, and the rest are still collected.
  std::vector<ClipId> out;
  EXPECT_TRUE(r) << refusal(r);
  if (r)
    for (const Change& c : *r) {
      const auto* removed = std::get_if<ch::ClipRemoved>(&c);
      EXPECT_NE(removed, nullptr) << "not a removal";
      if (removed) out.push_back(removed->clip.id);
    }
  return out;
}

// Listed clips come out first, in the order given and once each; then come the layers aimed at
// them that weren't listed, in clip order. For the list 3, 1 that makes 3, 1, 10, 12: layer 10
// comes before 12 although clip 3, which 12 plays on, was listed first.
TEST(ClipDelete, RemovesTheClipsThenTheEffectLayersOnThemInClipOrder) {
  struct Case {
    const char* name;
    Project project;
    std::vector<ClipId> ids;
    std::vector<ClipId> removed;
  };
  const std::vector<Case> cases = {
      {"video_takes_its_layer", base(), {cid(1)}, {cid(1), cid(10)}},
      {"layer_listed_too", base(), {cid(1), cid(10)}, {cid(1), cid(10)}},
      {"layer_listed_first", base(), {cid(10), cid(1)}, {cid(10), cid(1)}},
      {"a_layer_on_below_stays", base(), {cid(2), cid(4)}, {cid(2), cid(4)}},
      {"layers_in_clip_order", base(), {cid(3), cid(1)}, {cid(3), cid(1), cid(10), cid(12)}},
      {"listed_twice_goes_once", base(), {cid(1), cid(1)}, {cid(1), cid(10)}},
      // A layer playing on a deleted clip goes with it, locked lane or not.
      {"layer_on_a_locked_lane",
       locked(base(), TrackKind::Effects, 0),
       {cid(1)},
       {cid(1), cid(10)}},
  };
  for (const Case& c : cases) {
    const Result r = run(c.project, ClipDelete{c.ids});
    EXPECT_EQ(removed_ids(r), c.removed) << c.name;
    // removed_ids has already recorded the failure; going on would read changes from a refused
    // result.
    if (!r) continue;
    for (const Change& change : *r) {
      // Each removal must carry the clip exactly as the project held it, not just its id, so that
      // the change alone is enough to put it back.
      const Clip& gone = std::get<ch::ClipRemoved>(change).clip;
      EXPECT_EQ(gone, find(c.project, gone.id)) << c.name;
    }
  }
}

// An id that isn't in the project refuses the whole command, even when a valid one stands before
// it.
TEST(ClipDelete, Refusals) {
  EXPECT_EQ(refusal(run(base(), ClipDelete{{}})), "clip_ids must list at least one item");
  EXPECT_EQ(refusal(run(base(), ClipDelete{{cid(2), cid(99)}})), not_found(99));
  // Nothing is deleted, not even the clips listed before the locked one.
  const Result r = run(locked(base(), TrackKind::Screen, 0), ClipDelete{{cid(2), cid(1)}});
  // Stops the test here on success, because the next line reads an error that a successful result
  // doesn't have.
  ASSERT_FALSE(r);
  // Clip 1 is listed itself, so its locked lane counts, unlike that of a layer which only follows
  // its clip. The error is compared as a value, which pins down both the track and the lane.
  EXPECT_EQ(r.error(), CoreError::lane_locked(TrackKind::Screen, 0));
}

// =====================================================================================
// Effect lookup and the heavy-effect limit
// =====================================================================================

TEST(LookupClipEffect, FindsClipEffectsWithTheirVersions) {
  const auto all = effects();
  struct Case {
    const char* name;
    int effect;
    // Version 0 is the effect itself and 1 to n are its variants: Glow with two variants takes 0,
    // 1 and 2 and refuses 3, while Shake with none takes only 0. The 255 row is the largest value
    // this type holds, where a sum kept in 8 bits would wrap round to 0.
    std::uint8_t version;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"itself", glow, 0, ""},
      {"last_variant", glow, 2, ""},
      {"past_the_variants", glow, 3, "Glow has no version 3"},
      {"no_variants", shake, 0, ""},
      {"no_variants_version_1", shake, 1, "Shake has no version 1"},
      {"highest_version", shake, 255, "Shake has no version 255"},
      {"transition", wipe, 0, "that's a transition: put it on a cut with clip_set_transition"},
      {"unknown", 40, 0, "no effect " + eid(40).to_string()},
  };
  for (const Case& c : cases) {
    auto found = logic::lookup_clip_effect(all, eid(c.effect), c.version);
    // A found effect is turned into an empty string, so one comparison covers both outcomes: an
    // empty error in a row means the lookup must succeed.
    EXPECT_EQ(found ? std::string() : found.error().message(), c.error) << c.name;
    if (found) {
      EXPECT_EQ((*found)->id, eid(c.effect)) << c.name;
    }
  }
}

// What counts is the time the effect really runs. A whole span runs for the clip's length; the
// other spans run for the entry's length, else the effect's own, and no longer than the clip.
// Blast lasts 5 s: on a 3 s clip it runs 3 s and passes, on a 3.2 s clip it runs 3.2 s and is
// refused. Exactly 3 s is allowed, and light effects have no limit.
TEST(CheckHeavyEffectLength, AHeavyEffectPlaysAtMostThreeSeconds) {
  const auto all = effects();
  // Returns a reference into the list above, so that list must outlive every use. The index works
  // only because effects() keeps the enum's order.
  auto effect = [&](int n) -> const ProjectEffect& {
    return *all[static_cast<std::size_t>(n - 1)];
  };
  // The entry's effect id stays unset, as the check is handed the effect itself. Leaving out the
  // length makes the effect's own duration count.
  auto use = [](EffectSpan span, std::optional<double> length = {}, std::optional<double> at = {}) {
    ClipEffect e;
    e.span = span;
    if (length) e.length = secs(*length);
    if (at) e.at = secs(*at);
    return e;
  };
  struct Case {
    const char* name;
    int effect;
    ClipEffect use;
    // In seconds. The 3.000001 row is one microsecond over and must be refused, so the limit can't
    // be compared after rounding to milliseconds. A clip of length 0 has nothing to run over and
    // passes.
    double clip_length;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"whole_3s", shake, use(EffectSpan::Whole), 3, true},
      {"whole_3_1s", shake, use(EffectSpan::Whole), 3.1, false},
      {"whole_a_microsecond_over", shake, use(EffectSpan::Whole), 3.000001, false},
      {"outro_own_length", shake, use(EffectSpan::Outro), 60, true},
      {"outro_given_length", shake, use(EffectSpan::Outro, 3.5), 60, false},
      {"intro_own_length_over", blast, use(EffectSpan::Intro), 60, false},
      {"intro_own_length_capped_by_the_clip", blast, use(EffectSpan::Intro), 3, true},
      {"intro_capped_just_over", blast, use(EffectSpan::Intro), 3.2, false},
      {"length_span", shake, use(EffectSpan::Length, 3, 50), 60, true},
      {"length_span_over", shake, use(EffectSpan::Length, 4, 0), 60, false},
      {"length_span_capped", shake, use(EffectSpan::Length, 4), 2.5, true},
      {"no_settings_counts_as_heavy", plain, use(EffectSpan::Whole), 3.5, false},
      {"no_settings_short_clip", plain, use(EffectSpan::Whole), 3, true},
      {"light_whole", glow, use(EffectSpan::Whole), 600, true},
      {"light_long", echo, use(EffectSpan::Length, 100), 600, true},
      {"clip_without_length", shake, use(EffectSpan::Whole), 0, true},
  };
  for (const Case& c : cases) {
    auto ok = logic::check_heavy_effect_length(effect(c.effect), c.use, secs(c.clip_length));
    EXPECT_EQ(ok.has_value(), c.ok) << c.name;
    if (!ok) {
      EXPECT_EQ(ok.error().message(),
                effect(c.effect).name + " is a heavy effect: it runs at most 3 s")
          << c.name;
    }
  }
}

// =====================================================================================
// Apply
// =====================================================================================

ClipEffectApply apply_args(std::vector<ClipId> ids, Effect e) {
  // Leaves every optional setting unset, so the command has to fill in its defaults: the effect's
  // own span, variant 0 and full amount.
  ClipEffectApply a;
  a.clip_ids = std::move(ids);
  a.effect = eid(e);
  return a;
}

// Sets only the id and the span and leaves the rest at the model's defaults. It serves both as a
// starting entry and as the expected result of a bare apply, so it also checks that the command's
// defaults agree with the model's.
ClipEffect entry(Effect e, EffectSpan span) {
  ClipEffect c;
  c.effect = eid(e);
  c.span = span;
  return c;
}

// Replaces the clip's whole list and checks nothing, which lets a test set up lists the commands
// would refuse. The list is moved into the first match, so clip ids must be unique; an id that
// isn't there leaves the project as it was.
Project with_effects(Project p, int clip_id, std::vector<ClipEffect> list) {
  for (Clip& c : p.timeline.clips)
    if (c.id == cid(clip_id)) c.effects = std::move(list);
  return p;
}

TEST(ClipEffectApply, PutsTheEntryAtTheEndOfEachClipsEffectsInListOrder) {
  // Clip 3 starts with an entry of its own, so appending can be told apart from replacing the list
  // or putting the new entry in front.
  const Project p = with_effects(base(), 3, {entry(shake, EffectSpan::Outro)});
  const Result r = run(p, apply_args({cid(3), cid(1)}, glow));
  ASSERT_TRUE(r && r->size() == 2u) << refusal(r);
  const ClipEffect want = entry(glow, EffectSpan::Whole);  // variant 0, amount 1, nothing else
  for (std::size_t i = 0; i < 2; ++i) {
    const ch::ClipChanged& e = changed((*r)[i]);
    EXPECT_EQ(e.before, find(p, e.after.id));
    // The expected clip is built from the one before, so a change to any other field of the clip
    // fails the comparison too.
    Clip expected = e.before;
    expected.effects.push_back(want);
    EXPECT_EQ(e.after, expected);
  }
  // Clip 3 was listed first although it comes after clip 1 in the project: the changes follow the
  // list in the command, not the timeline.
  EXPECT_EQ(changed((*r)[0]).after.id, cid(3));
  EXPECT_EQ(changed((*r)[0]).after.effects.size(), 2u);
}

TEST(ClipEffectApply, TakesTheGivenSettingsElseTheEffectsOwnSpan) {
  // Each setting differs from what a bare apply would give, the Length span from Glow's own Whole
  // among them, so a setting the command drops shows up below.
  ClipEffectApply a = apply_args({cid(1)}, glow);
  a.variant = 2;
  a.span = EffectSpan::Length;
  a.length = secs(2);
  a.at = secs(1);
  a.amount = 0.5f;
  a.controls = std::vector{ControlSetting{"strength", 2, {}}};
  const Result r = run(base(), a);
  ASSERT_TRUE(r && r->size() == 1u) << refusal(r);
  // The values are matched to the fields of ClipEffect by position; reordering those fields
  // changes what this expects.
  EXPECT_EQ(changed(r->front()).after.effects.back(),
            (ClipEffect{eid(glow),
                        2,
                        EffectSpan::Length,
                        secs(2),
                        secs(1),
                        0.5f,
                        {ControlSetting{"strength", 2, {}}},
                        false}));

  struct Case {
    Effect effect;
    EffectSpan span;
  };
  // Clip 4 is used because it lasts 3 s: Plain counts as heavy and spans the whole clip, so it
  // just fits here and would be refused on the 10 s clip 1.
  for (const Case c : {Case{shake, EffectSpan::Outro}, Case{plain, EffectSpan::Whole},
                       Case{echo, EffectSpan::Length}}) {
    const Result own = run(base(), apply_args({cid(4)}, c.effect));
    ASSERT_TRUE(own) << refusal(own);
    EXPECT_EQ(changed(own->front()).after.effects.back(), entry(c.effect, c.span));
  }
}

TEST(ClipEffectApply, Refusals) {
  // Takes a copy of the arguments, lets the row change it and hands it back, so each row states
  // only the field it is about.
  auto with = [](ClipEffectApply a, auto set) {
    set(a);
    return a;
  };
  const std::string values =
      "an effect's length is more than nothing, and it starts at or after the clip";
  struct Case {
    const char* name;
    Project project;
    ClipEffectApply args;
    // Empty when the command must go through, since refusal() gives no text for a result that
    // succeeded.
    std::string error;
  };
  // One bad clip refuses the whole command even when the others would do: in already_on, clip 1 is
  // free but clip 3 has Glow, and in heavy_whole_on_a_long_clip, Plain fits the 3 s clip 4 but not
  // the 10 s clip 1. An amount of minus 0 compares equal to 0, so it is within range.
  const std::vector<Case> cases = {
      {"no_clips", base(), apply_args({}, glow), "give at least one clip"},
      {"unknown_effect", base(), apply_args({cid(1)}, Effect(40)),
       "no effect " + eid(40).to_string()},
      {"transition", base(), apply_args({cid(1)}, wipe),
       "that's a transition: put it on a cut with clip_set_transition"},
      {"version_past_the_variants", base(),
       with(apply_args({cid(1)}, glow), [](auto& a) { a.variant = 3; }), "Glow has no version 3"},
      // The effect is looked up before any clip.
      {"effect_before_clips", base(), apply_args({cid(99)}, Effect(40)),
       "no effect " + eid(40).to_string()},
      {"unknown_clip", base(), apply_args({cid(1), cid(99)}, glow), not_found(99)},
      {"title", base(), apply_args({cid(1), cid(2)}, glow),
       "a clip effect goes on a video or a picture"},
      {"already_on", with_effects(base(), 3, {entry(glow, EffectSpan::Whole)}),
       apply_args({cid(1), cid(3)}, glow), "Glow is already on that clip"},
      {"amount_above_1", base(), with(apply_args({cid(1)}, glow), [](auto& a) { a.amount = 1.5f; }),
       "amount is 0–1"},
      {"amount_nan", base(), with(apply_args({cid(1)}, glow), [](auto& a) { a.amount = nan; }),
       "amount is 0–1"},
      {"amount_minus_0", base(),
       with(apply_args({cid(1)}, glow), [](auto& a) { a.amount = -0.0f; }), ""},
      {"length_0", base(), with(apply_args({cid(1)}, glow), [](auto& a) { a.length = Time{}; }),
       values},
      {"at_negative", base(), with(apply_args({cid(1)}, glow), [](auto& a) { a.at = secs(-1); }),
       values},
      {"at_0", base(), with(apply_args({cid(1)}, glow), [](auto& a) { a.at = Time{}; }), ""},
      {"heavy_too_long", base(),
       with(apply_args({cid(1)}, shake), [](auto& a) { a.length = secs(3.5); }),
       "Shake is a heavy effect: it runs at most 3 s"},
      {"heavy_whole_on_a_long_clip", base(), apply_args({cid(4), cid(1)}, plain),
       "Plain is a heavy effect: it runs at most 3 s"},
      // Putting an effect on a clip does not consult its lane.
      {"locked_lane", locked(base(), TrackKind::Screen, 0), apply_args({cid(1)}, glow), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(run(c.project, c.args)), c.error) << c.name;
}

// =====================================================================================
// Update and clear
// =====================================================================================

// Clip 1 holds Glow (amount 0.8, a control), Shake and Glow again; clip 4 (3 s) holds Shake.
Project with_entries() {
  // The list is written directly because apply refuses an effect that is already on the clip. With
  // Glow both first and last, the tests can tell an update, which changes the first entry only,
  // from a clear, which takes off both.
  ClipEffect g = entry(glow, EffectSpan::Whole);
  g.amount = 0.8f;
  g.controls = {ControlSetting{"strength", 2, {}}};
  ClipEffect second = entry(glow, EffectSpan::Intro);
  Project p = with_effects(base(), 1, {g, entry(shake, EffectSpan::Outro), second});
  return with_effects(std::move(p), 4, {entry(shake, EffectSpan::Outro)});
}

// Names the entry and gives no new values; as it stands, the update leaves the clip equal to what
// it was.
ClipEffectUpdate update_args(int clip_id, Effect e) {
  ClipEffectUpdate u;
  u.clip_id = cid(clip_id);
  u.effect = eid(e);
  return u;
}

TEST(ClipEffectUpdate, ChangesTheGivenFieldsOfTheFirstEntry) {
  const Project p = with_entries();
  const Clip& before = find(p, cid(1));

  ClipEffectUpdate u = update_args(1, glow);
  u.amount = 0.5f;
  u.span = EffectSpan::Length;
  u.at = secs(2);
  const Result r = run(p, u);
  ASSERT_TRUE(r && r->size() == 1u) << refusal(r);
  EXPECT_EQ(changed(r->front()).before, before);
  // Comparing the whole clip also proves that Shake and the second Glow, at index 2, are left
  // alone. Only the three given fields of entry 0 may differ; its variant, length and controls
  // must survive.
  Clip want = before;
  want.effects[0].amount = 0.5f;
  want.effects[0].span = EffectSpan::Length;
  want.effects[0].at = secs(2);
  EXPECT_EQ(changed(r->front()).after, want);

  // Covers the fields the first update left out. It runs on the same project, not on the first
  // result, so the amount is still 0.8 and the span still Whole.
  ClipEffectUpdate all = update_args(1, glow);
  all.variant = 1;
  all.length = secs(4);
  // An empty list that is given clears the controls, while a list that isn't given keeps them, as
  // the first update showed.
  all.controls = std::vector<ControlSetting>{};
  const Result r2 = run(p, all);
  ASSERT_TRUE(r2 && r2->size() == 1u) << refusal(r2);
  const ClipEffect& e = changed(r2->front()).after.effects[0];
  EXPECT_EQ(e,
            (ClipEffect{eid(glow), 1, EffectSpan::Whole, secs(4), std::nullopt, 0.8f, {}, false}));

  // Nothing given: still one change, before equal to after; the lane is not consulted.
  const Result same = run(locked(p, TrackKind::Screen, 0), update_args(1, glow));
  ASSERT_TRUE(same && same->size() == 1u) << refusal(same);
  EXPECT_EQ(changed(same->front()).before, changed(same->front()).after);
}

TEST(ClipEffectUpdate, Refusals) {
  auto with = [](ClipEffectUpdate u, auto set) {
    set(u);
    return u;
  };
  const std::string heavy = "Shake is a heavy effect: it runs at most 3 s";
  Project without_glow = with_entries();
  // The entries stay on clip 1 while their effect leaves the project. The update then gives no new
  // values and is still refused, so the effect is looked up whatever the update asks for.
  std::erase_if(without_glow.effects, [](const auto& e) { return e->id == eid(glow); });
  struct Case {
    const char* name;
    Project project;
    ClipEffectUpdate args;
    std::string error;
  };
  // Blast is in the project but not on clip 1, so that refusal is about the clip and not the
  // lookup. The heavy limit is judged on the entry after the change: Shake's 1.5 s outro made
  // whole runs 10 s on clip 1 and is refused, but 3 s on clip 4 and passes.
  const std::vector<Case> cases = {
      {"unknown_clip", with_entries(), update_args(99, glow), not_found(99)},
      {"not_on_the_clip", with_entries(), update_args(1, blast), "that effect isn't on that clip"},
      {"amount_above_1", with_entries(),
       with(update_args(1, glow), [](auto& u) { u.amount = 1.5f; }), "amount is 0–1"},
      {"amount_nan", with_entries(), with(update_args(1, glow), [](auto& u) { u.amount = nan; }),
       "amount is 0–1"},
      {"length_0", with_entries(), with(update_args(1, glow), [](auto& u) { u.length = Time{}; }),
       "an effect's length is more than nothing, and it starts at or after the clip"},
      {"version_past_the_variants", with_entries(),
       with(update_args(1, glow), [](auto& u) { u.variant = 3; }), "Glow has no version 3"},
      // The version is checked before the values.
      {"version_before_amount", with_entries(),
       with(update_args(1, glow),
            [](auto& u) {
              // Both values are out of range, so the message shows which check runs first.
              u.variant = 3;
              u.amount = 2.0f;
            }),
       "Glow has no version 3"},
      {"effect_since_removed", without_glow, update_args(1, glow),
       "no effect " + eid(glow).to_string()},
      {"heavy_whole_on_10s", with_entries(),
       with(update_args(1, shake), [](auto& u) { u.span = EffectSpan::Whole; }), heavy},
      {"heavy_whole_on_3s", with_entries(),
       with(update_args(4, shake), [](auto& u) { u.span = EffectSpan::Whole; }), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(run(c.project, c.args)), c.error) << c.name;
}

TEST(ClipEffectClear, TakesOneEffectOrAllOff) {
  const Project p = with_entries();
  const Clip& before = find(p, cid(1));

  // A clear with an effect id takes off every entry of that effect and keeps the others in place;
  // without an id it empties the list.
  const Result glow_off = run(p, ClipEffectClear{cid(1), eid(glow)});
  ASSERT_TRUE(glow_off && glow_off->size() == 1u) << refusal(glow_off);
  EXPECT_EQ(changed(glow_off->front()).before, before);
  EXPECT_EQ(changed(glow_off->front()).after.effects,
            std::vector<ClipEffect>{entry(shake, EffectSpan::Outro)});  // both Glows go

  const Result all_off =
      run(locked(p, TrackKind::Screen, 0), ClipEffectClear{cid(1), std::nullopt});
  ASSERT_TRUE(all_off && all_off->size() == 1u) << refusal(all_off);
  EXPECT_TRUE(changed(all_off->front()).after.effects.empty());

  // A clip without effects still gives its one change, before equal to after.
  const Result nothing = run(p, ClipEffectClear{cid(2), std::nullopt});
  ASSERT_TRUE(nothing && nothing->size() == 1u) << refusal(nothing);
  EXPECT_EQ(changed(nothing->front()).before, changed(nothing->front()).after);

  // Naming an effect that isn't there is an error, while clearing everything from the same bare
  // clip just above is not.
  EXPECT_EQ(refusal(run(p, ClipEffectClear{cid(2), eid(glow)})), "that effect isn't on that clip");
  EXPECT_EQ(refusal(run(p, ClipEffectClear{cid(99), std::nullopt})), not_found(99));
}

// =====================================================================================
// Built-in effects
// =====================================================================================

TEST(BuiltinEffects, FindsByKeyAndListsKeysInByteOrder) {
  // The keys are given out of order on purpose. The one with hex escapes is split into two
  // literals because a hex escape takes in every hex digit that follows, and the c after it would
  // be read as part of the number.
  const logic::clip_effect::BuiltinEffects table({
      {"retouch", clip_effect(30, "Retouch", CostClass::light, EffectSpan::Whole, 1)},
      {"Zoom", clip_effect(31, "Zoom", CostClass::light, EffectSpan::Whole, 1)},
      {"\xc3\xa9"
       "clat",
       clip_effect(32, "Eclat", CostClass::light, EffectSpan::Whole, 1)},
      {"blur", clip_effect(33, "Blur", CostClass::light, EffectSpan::Whole, 1)},
  });
  // Capitals sort before small letters, Z being 0x5A and b 0x62, and the key that starts with byte
  // 0xC3 comes last. That holds only if bytes compare as unsigned; as signed values it would come
  // first.
  EXPECT_EQ(table.keys(), (std::vector<std::string>{"Zoom", "blur", "retouch",
                                                    "\xc3\xa9"
                                                    "clat"}));
  // Guards the dereference on the next line. The lookup needs the exact key: another case or a
  // mere prefix finds nothing.
  ASSERT_NE(table.find("retouch"), nullptr);
  EXPECT_EQ(table.find("retouch")->name, "Retouch");
  EXPECT_EQ(table.find("Retouch"), nullptr);
  EXPECT_EQ(table.find("retouc"), nullptr);
}

// Each copy stands for one case: outdated, up to date, outdated but edited, and one with no
// counterpart in the table. Only the first may change, so the count returned is 1.
TEST(BuiltinEffects, RefreshReplacesOnlyUneditedOutdatedCopies) {
  const ProjectEffect fresh_a = clip_effect(30, "Retouch", CostClass::light, EffectSpan::Whole, 2);
  const ProjectEffect fresh_b = clip_effect(31, "Grain", CostClass::light, EffectSpan::Whole, 1);
  const ProjectEffect fresh_c = clip_effect(32, "Glitch", CostClass::heavy, EffectSpan::Intro, 1);
  const logic::clip_effect::BuiltinEffects table(
      {{"retouch", fresh_a}, {"grain", fresh_b}, {"glitch", fresh_c}});

  ProjectEffect old_a = fresh_a;  // outdated and unedited: replaced
  // The table's copy lasts 2 s; this single difference is enough to make the copy outdated.
  old_a.duration = secs(1);
  ProjectEffect edited_c = fresh_c;  // outdated but edited: kept
  edited_c.name = "My glitch";
  edited_c.edited = true;
  const ProjectEffect own = clip_effect(40, "Own", CostClass::light, EffectSpan::Whole, 1);

  Project p = base();
  p.effects = {old_a, fresh_b, edited_c, own};
  // Copies the handles, not the effects, so the old objects stay alive and the checks below can
  // tell a kept object from an equal new one.
  const std::vector<Shared<ProjectEffect>> kept = p.effects;
  EXPECT_EQ(table.refresh(p), 1u);
  ASSERT_EQ(p.effects.size(), 4u);
  EXPECT_EQ(*p.effects[0], fresh_a);
  // Compares addresses, because comparing values would also pass if refresh had swapped in an
  // identical copy.
  EXPECT_EQ(p.effects[1].get(), kept[1].get());  // equal: left as it is
  EXPECT_EQ(*p.effects[2], edited_c);
  EXPECT_EQ(p.effects[3].get(), kept[3].get());
  EXPECT_EQ(*kept[0], old_a);  // other holders of the old copy keep it
  // After the first run the replaced copy equals the table's and the edited one is still passed
  // over, so a second run has nothing to do.
  EXPECT_EQ(table.refresh(p), 0u);
}

// =====================================================================================
// As JSON through the command envelope, and the apply / undo / redo round trip
// =====================================================================================

CommandCall call(const std::string& text) { return qm_test::read_same<CommandCall>(text); }

// Runs each command from its text through to the changes it makes. Deleting clip 1 gives two
// changes because layer 10 goes with it; a clear without an effect still gives one, since a clip's
// whole list changes at once.
TEST(DeleteAndEffectCommands, RunFromTheirJsonForms) {
  const Project p = with_entries();
  // The quotes are part of these strings, so they go into the JSON where a bare value is wanted.
  // The apply row writes its quotes in the literal instead.
  const std::string one = "\"" + cid(1).to_string() + "\"";
  const std::string glow_id = "\"" + eid(glow).to_string() + "\"";
  struct Case {
    std::string json;
    const char* label;
    std::size_t changes;
  };
  const std::vector<Case> cases = {
      {R"({"command":"clip_delete","args":{"clip_ids":[)" + one + "]}}", "Delete clips", 2},
      {R"({"command":"clip_effect_apply","args":{"clip_ids":[")" + cid(3).to_string() +
           R"("],"effect":)" + glow_id + R"(,"span":"outro","amount":0.25}})",
       "Add effect", 1},
      {R"({"command":"clip_effect_update","args":{"clip_id":)" + one + R"(,"effect":)" + glow_id +
           R"(,"amount":0.3}})",
       "Effect", 1},
      {R"({"command":"clip_effect_clear","args":{"clip_id":)" + one + "}}", "Remove effect", 1},
  };
  for (const Case& c : cases) {
    const CommandCall command = call(c.json);
    EXPECT_EQ(std::string(command.label()), c.label) << c.json;
    const Result r = command.apply(p);
    ASSERT_TRUE(r) << c.json << ": " << refusal(r);
    EXPECT_EQ(r->size(), c.changes) << c.json;
  }
  // Takes the apply row by its position, so that row must stay second in the list. Clip 3 has no
  // effects in this project, which is why Glow alone is expected, with the outro span from the
  // text instead of its own whole span.
  const Result applied_glow = call(cases[1].json).apply(p);
  ClipEffect want = entry(glow, EffectSpan::Outro);
  want.amount = 0.25f;
  EXPECT_EQ(changed(applied_glow->front()).after.effects, std::vector<ClipEffect>{want});
}

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// The type of the arguments selects the command, so the rows below can wrap any of them in the
// same envelope without naming it.
template <class Args>
CommandCall as_call(Args args) {
  return CommandCall{std::move(args)};
}

// The table is static, so the returned reference stays valid and the rows are built once. Rows
// hold functions and not finished projects or commands, so each call makes fresh ones.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"clip_delete_with_layers", base,
       [] { return std::vector{command(as_call(ClipDelete{{cid(3), cid(1)}}))}; }},
      {"clip_delete_layer_and_title", base,
       [] { return std::vector{command(as_call(ClipDelete{{cid(11), cid(2)}}))}; }},
      {"clip_effect_apply_two", base,
       [] { return std::vector{command(as_call(apply_args({cid(1), cid(3)}, glow)))}; }},
      {"clip_effect_update", with_entries,
       [] {
         // Clip 1's Glow starts at 0.8, so this update makes a real difference for undo to take
         // back and redo to bring in again.
         ClipEffectUpdate u = update_args(1, glow);
         u.amount = 0.1f;
         return std::vector{command(as_call(u))};
       }},
      {"clip_effect_clear_one", with_entries,
       [] { return std::vector{command(as_call(ClipEffectClear{cid(1), eid(glow)}))}; }},
      {"clip_effect_clear_all", with_entries,
       [] { return std::vector{command(as_call(ClipEffectClear{cid(1), std::nullopt}))}; }},
  };
  return table;
}

// Runs the round trip over the table above; a new command is covered by adding a row there.
QM_ROUND_TRIP_ROWS(DeleteCommands, rows);

}  // namespace commands_delete_test
