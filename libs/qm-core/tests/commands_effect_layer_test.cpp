// Effect layers and colour layers: an effect's own settings and controls, where its span falls on
// a clip, the checks a layer passes, the effect context values read while drawing, and the four
// commands that add and change Effect layers, colour layers and colour keys.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_lut.hpp"
#include "qm/core/commands/clip/effect_layer.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/model/clip_effect/effect_context.hpp"
#include "qm/core/model/transition_effect/value.hpp"
#include "support/clip_fixtures.hpp"
#include "support/rec_test_support.hpp"
#include "support/round_trip.hpp"

namespace commands_effect_layer_test {

using namespace qm_test::clips;
namespace ce = qm_core::model::clip_effect;
namespace ch = qm_core::edit::change;
namespace mc = qm_core::model::clip;
using ce::ClipEffectSettings;
using ce::ControlKind;
using ce::CostClass;
using ce::EffectControl;
using ce::EffectNeeds;
using ce::EffectSpan;
using mc::ClipColorKey;
using mc::ControlKey;
using mc::ControlSetting;
using mc::EffectSubject;
using mc::EffectTarget;
using mc::LabEffectContent;
using qm_core::EffectId;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_set_lut::ClipSetColorKey;
using qm_core::commands::clip::clip_set_lut::ColorLayerAdd;
using qm_core::commands::clip::effect_layer::EffectLayerAdd;
using qm_core::commands::clip::effect_layer::EffectLayerSet;
using qm_core::model::project::ProjectEffect;
using qm_core::model::timeline::LaneKey;

constexpr float inf = std::numeric_limits<float>::infinity();
// NaN makes both value < min and value > max false, so a range check written that way would let it
// through. The cases that use it hold the checks to refusing it.
const float nan = std::nanf("");

// The same number gives the same id each time, so an expected message can be built from
// eid(42).to_string() apart from the project.
EffectId eid(int n) { return id_of<EffectId>(n); }

// ---- effects and projects ----

EffectControl control(std::string id, std::string label, ControlKind kind = ControlKind::number,
                      float min = 0, float max = 1, float def = 1) {
  // The defaults make a number control from 0 to 1 that starts at 1, which passes the checks when
  // id and label do. A case therefore has to spell out no more than what it wants to break.
  return EffectControl{std::move(id), std::move(label), kind, min, max, def};
}

// Builds an effect that has clip settings. `length` goes into the effect's own duration, which the
// Intro, Outro and Length spans use; a Whole effect covers the clip whatever its length, so those
// effects pass 1 or a number the test expects to be ignored.
ProjectEffect clip_effect(int n, std::string name, CostClass cost, EffectSpan span, double length,
                          EffectNeeds needs = EffectNeeds::none) {
  ProjectEffect e;
  e.id = eid(n);
  e.name = std::move(name);
  e.kind = ce::EffectKind::clip;
  e.duration = secs(length);
  ClipEffectSettings s;
  s.span = span;
  s.cost_class = cost;
  s.needs = needs;
  e.clip = s;
  return e;
}

// The values double as id numbers through eid(), so they start at 1 and must stay distinct. The
// fixed underlying type makes a cast such as Effect(42) valid, which is how a case names an effect
// that isn't in the project.
enum Effect : int {
  glow = 1,    // light, whole, two variants, a number and a toggle control
  shake,       // heavy, outro 1.5 s
  echo,        // light, length 1.5 s
  cutout,      // light, needs the person
  plain,       // a clip effect without settings: heavy, whole
  pop,         // light, intro 1.5 s
  wipe,        // a transition
  long_intro,  // light, intro 20 s
};

// The effects in base(). Tests read these exact names, ranges and lengths back in labels, messages
// and times, so changing one here changes expected values further down.
std::vector<qm_core::model::project::Shared<ProjectEffect>> effects() {
  ProjectEffect g = clip_effect(glow, "Glow", CostClass::light, EffectSpan::Whole, 1);
  // Variant 0 stands beside these two, so 0, 1 and 2 are accepted and 3 is refused with "variant
  // must be 0–2 (got 3)".
  g.variants.resize(2);
  // A toggle's own min and max are ignored: its range is 0 to 1.
  g.clip->controls = {control("strength", "Strength", ControlKind::number, 0, 2, 1),
                      control("flash", "Flash", ControlKind::toggle, 5, 2, 0)};
  // `clip` stays unset here, unlike in clip_effect(). That is the case where the commands have to
  // fall back to heavy and whole.
  ProjectEffect p;
  p.id = eid(plain);
  p.name = "Plain";
  p.kind = ce::EffectKind::clip;
  // The kind is left at its default, and the refusals expect that default to be a transition.
  ProjectEffect w;
  w.id = eid(wipe);
  w.name = "Wipe";
  return {
      g,
      clip_effect(shake, "Shake", CostClass::heavy, EffectSpan::Outro, 1.5),
      clip_effect(echo, "Echo", CostClass::light, EffectSpan::Length, 1.5),
      clip_effect(cutout, "Cutout", CostClass::light, EffectSpan::Whole, 1, EffectNeeds::person),
      p,
      clip_effect(pop, "Pop", CostClass::light, EffectSpan::Intro, 1.5),
      w,
      clip_effect(long_intro, "Long", CostClass::light, EffectSpan::Intro, 20)};
}

// Clip 1: screen video 2–12 s (media 1, with the cut-out "cat"); 2: a title 0–4 s; 3: a picture
// clip without media 0–4 s; 4: camera video 0–12 s (media 2) linked as 9.
Project base() {
  // Starts at 2 s rather than 0, so a time counted from the start of the clip can't be mistaken
  // for one on the timeline.
  Clip video = clip(1, TrackKind::Screen, 2, 10);
  video.media_id = mid(1);
  Clip pic = clip(3, TrackKind::Images, 0, 4, ClipKind::Image);
  Clip cam = clip(4, TrackKind::Camera, 0, 12, ClipKind::CameraVideo);
  cam.media_id = mid(2);
  // No other clip in this project has link 9. A layer that carries it can only have taken it from
  // this clip.
  cam.link = lid(9);
  MediaRef m1 = media(1, MediaKind::video, 20);
  // The first string is the id a subject is matched by, the second a display name. Asking for
  // "Cat" is refused for that reason, although the name reads the same.
  m1.mattes.push_back({"cat", "Cat", "cat.png"});
  Project p = project({video, title(2, 0, 4), pic, cam}, {m1, media(2, MediaKind::video, 20)});
  p.effects = effects();
  return p;
}

LabEffectContent lab(Effect e, EffectTarget target) {
  LabEffectContent c;
  c.effect = eid(e);
  c.target = std::move(target);
  return c;
}

// Base, with layer 10 of Glow (version 1, strength 2) over clip 1 (both linked as 5) on Effects
// lane 0, 2–12 s.
Project with_layer() {
  // project() takes clips and media but no effects, so they are copied over at the end. Without
  // them the commands would answer "effect not found" for Glow.
  const Project b = base();
  std::vector<Clip> clips = b.timeline.clips;
  // The target clip needs the link as well as the layer: retargeting to clip 1 reads the link from
  // that clip.
  for (Clip& c : clips)
    if (c.id == cid(1)) c.link = lid(5);
  Clip layer = clip(10, TrackKind::Effects, 2, 10, ClipKind::Effect);
  layer.label = "Glow";
  layer.link = lid(5);
  LabEffectContent c = lab(glow, EffectTarget::clip(cid(1)));
  // Variant 1 and strength 2 both differ from the effect's defaults (0 and 1), so a test can tell
  // a kept setting from a reset one.
  c.variant = 1;
  c.controls = {ControlSetting{"strength", 2, {}}};
  layer.content = mc::ClipContent(c);
  clips.push_back(layer);
  Project p = project(std::move(clips), b.media);
  p.effects = b.effects;
  return p;
}

EffectLayerAdd add(Effect e) {
  EffectLayerAdd a;
  a.effect = eid(e);
  return a;
}

// Sets `over` and leaves `target` unset, so the command itself has to pick clip 1 or whichever
// clip is given as the target. Cases that want another target set it afterwards.
EffectLayerAdd add_over(Effect e, int clip_id) {
  EffectLayerAdd a = add(e);
  a.over = cid(clip_id);
  return a;
}

// Returns a copy of the first added clip, so the result passed in may be a temporary. When the
// command was refused or added nothing, the test is marked as failed and an empty clip comes back,
// which lets the caller go on without touching a missing value.
Clip added(const Result& r) {
  EXPECT_TRUE(r) << refusal(r);
  if (r)
    for (const Change& c : *r)
      if (const auto* a = std::get_if<ch::ClipAdded>(&c)) return a->clip;
  ADD_FAILURE() << "no clip added";
  return {};
}

// The reference points into the clip passed in, so that clip has to outlive it; a temporary is
// fine within one expression. The static empty content is what a clip of another kind yields,
// after a failed expectation, so there is no null to follow.
const LabEffectContent& lab_of(const Clip& c) {
  static const LabEffectContent none;
  const auto* l = c.content ? std::get_if<LabEffectContent>(&*c.content) : nullptr;
  EXPECT_NE(l, nullptr) << "not an Effect layer";
  return l ? *l : none;
}

// The pointer reaches into `r`, so keep the result in a variable while using it. Null means either
// a refused command or a result without a stack change; tests that care which check the result
// too.
const ch::StackChanged* stack_change(const Result& r) {
  if (r)
    for (const Change& c : *r)
      if (const auto* s = std::get_if<ch::StackChanged>(&c)) return s;
  return nullptr;
}

// =====================================================================================
// An effect's own settings
// =====================================================================================

TEST(ClipEffectSettingsCheck, CycleControlsIdsLabelsAndRanges) {
  auto with_controls = [](std::vector<EffectControl> cs) {
    ClipEffectSettings s;
    s.controls = std::move(cs);
    return s;
  };
  auto with_cycle = [](std::int64_t us) {
    ClipEffectSettings s;
    s.cycle = Time::from_us(us);
    return s;
  };
  // Wraps a single control. It calls with_controls by reference, so both lambdas must stay in the
  // same scope.
  auto one = [&](EffectControl c) { return with_controls({std::move(c)}); };
  // A malformed id and a repeated one end in the same message, so the cases share this tail.
  const std::string ids = ": ids are unique, 1–32 of a–z, 0–9 and _";
  // One character in two UTF-8 bytes. Forty of them make 80 bytes, so label40 passes only if the
  // limit of 40 counts characters; adding "x" makes 41 and is refused.
  const std::string e_acute = "\xC3\xA9";
  std::string label40, label41;
  for (int i = 0; i < 40; ++i) label40 += e_acute;
  label41 = label40 + "x";
  std::vector<EffectControl> eight, nine_bad;
  for (int i = 0; i < 8; ++i) eight.push_back(control("c" + std::to_string(i), "C"));
  // Each of the nine is invalid by itself, with an empty id and label. Getting the count error
  // back shows that the number of controls is checked before their contents.
  for (int i = 0; i < 9; ++i) nine_bad.push_back(control("", ""));

  struct Case {
    const char* name;
    ClipEffectSettings settings;
    std::string refused;  // "" when it passes
  };
  // For a number control min must be strictly below max, both finite, and the default may sit on
  // an end: -1 to 1 with default -1 passes, 1 to 1 is refused, and so is 0 to 1 with default 1.5.
  // A toggle is held to 0 to 1 instead, so 0.5 passes and 2 doesn't, even with 5 and 2 given as
  // its ends.
  const Case cases[] = {
      {"defaults", {}, ""},
      {"cycle at the low end", with_cycle(100000), ""},
      {"cycle at the high end", with_cycle(10000000), ""},
      {"cycle just below", with_cycle(99999), "cycle must be 100000–10000000 (got 99999)"},
      {"cycle just above", with_cycle(10000001), "cycle must be 100000–10000000 (got 10000001)"},
      {"eight controls", with_controls(eight), ""},
      {"nine controls, before any is looked at", with_controls(nine_bad),
       "controls must be 0–8 (got 9)"},
      {"id of 32", one(control(std::string(32, 'a'), "A")), ""},
      {"id of 33", one(control(std::string(33, 'a'), "A")),
       "control \"" + std::string(33, 'a') + "\"" + ids},
      {"empty id", one(control("", "A")), "control \"\"" + ids},
      {"capital letter", one(control("Amount", "A")), "control \"Amount\"" + ids},
      {"hyphen", one(control("a-b", "A")), "control \"a-b\"" + ids},
      {"non-ASCII", one(control("st" + e_acute, "A")), "control \"st" + e_acute + "\"" + ids},
      {"repeated id", with_controls({control("a_1", "A"), control("a_1", "B")}),
       "control \"a_1\"" + ids},
      {"label of spaces", one(control("a", " \t ")), "control a: a label of 1–40 characters"},
      {"label of 40 two-byte characters", one(control("a", label40)), ""},
      {"label of 41 characters", one(control("a", label41)),
       "control a: a label of 1–40 characters"},
      {"toggle ignores its min and max, default 0",
       one(control("t", "T", ControlKind::toggle, 5, 2, 0)), ""},
      {"toggle default 1", one(control("t", "T", ControlKind::toggle, 5, 2, 1)), ""},
      {"toggle default between", one(control("t", "T", ControlKind::toggle, 5, 2, 0.5f)), ""},
      {"toggle default above 1", one(control("t", "T", ControlKind::toggle, 5, 2, 2)),
       "control t: min below max, the default between them"},
      {"min equal to max", one(control("n", "N", ControlKind::number, 1, 1, 1)),
       "control n: min below max, the default between them"},
      {"infinite max", one(control("n", "N", ControlKind::number, 0, inf, 1)),
       "control n: min below max, the default between them"},
      {"default outside", one(control("n", "N", ControlKind::number, 0, 1, 1.5f)),
       "control n: min below max, the default between them"},
      {"NaN default", one(control("n", "N", ControlKind::number, 0, 1, nan)),
       "control n: min below max, the default between them"},
      {"default at an end", one(control("n", "N", ControlKind::number, -1, 1, -1)), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = c.settings.check();
    // A passing check has no error to read, so it is turned into an empty string and compared with
    // the same column as the refusals.
    EXPECT_EQ(r ? std::string() : r.error().message(), c.refused);
  }
  // The range errors carry their numbers as fields.
  const auto cycle = with_cycle(99999).check();
  // Must be an ASSERT: the next statement reads error(), which a passing check doesn't have.
  ASSERT_FALSE(cycle);
  // The limits and the value are held as text in the error, in the microseconds the check works
  // in.
  EXPECT_EQ(cycle.error(),
            CoreError(qm_core::edit::error::OutOfRange{"cycle", "100000", "10000000", "99999"}));
}

// =====================================================================================
// The effect context
// =====================================================================================

TEST(EffectContext, ControlValuesAreReadOnlyInsideADrawAndScopesNest) {
  // With no scope open on this thread there is no context, and a lookup gives no value rather than
  // 0 or a default.
  EXPECT_EQ(ce::control_value("strength"), std::nullopt);
  EXPECT_EQ(ce::current_effect_context(), nullptr);
  {
    ce::EffectContext outer;
    // Ids and values are parallel lists matched by position. The repeated "strength" has 0.25
    // first and 0.75 later, so the lookup shows which of the two it takes.
    outer.control_ids = {"strength", "flash", "strength"};
    outer.control_values = {0.25f, 1, 0.75f};
    ce::EffectContextScope scope(outer);
    EXPECT_EQ(ce::control_value("strength"), 0.25f);  // the first equal id
    EXPECT_EQ(ce::control_value("flash"), 1.0f);
    // Ids are matched with their case, so a capital S finds nothing.
    EXPECT_EQ(ce::control_value("Strength"), std::nullopt);
    {
      ce::EffectContext inner;
      // A lookup covers the first eight entries, the same number as the most controls an effect
      // may have. "h" is the eighth and reads 8, while "ninth" has a value in its place and still
      // reads as none.
      inner.control_ids = {"a", "b", "c", "d", "e", "f", "g", "h", "ninth"};
      inner.control_values = {1, 2, 3, 4, 5, 6, 7, 8, 9};
      ce::EffectContextScope nested(inner);
      EXPECT_EQ(ce::control_value("h"), 8.0f);
      EXPECT_EQ(ce::control_value("ninth"), std::nullopt);
      // The inner scope hides the outer one completely: an id it lacks isn't looked up further
      // out.
      EXPECT_EQ(ce::control_value("strength"), std::nullopt);
      // Another thread draws nothing.
      std::optional<float> elsewhere = 0;
      // The current context belongs to a thread. `elsewhere` starts at 0, so an empty result must
      // come from the lookup, and join() makes sure the write is finished before it is read.
      std::thread([&] { elsewhere = ce::control_value("h"); }).join();
      EXPECT_EQ(elsewhere, std::nullopt);
    }
    // Closing the nested scope brings the outer context back, not an empty one. Values from the
    // inner draw are gone with it.
    EXPECT_EQ(ce::control_value("strength"), 0.25f);
    EXPECT_EQ(ce::control_value("h"), std::nullopt);
  }
  EXPECT_EQ(ce::control_value("strength"), std::nullopt);

  // An id without a value in its place reads as none.
  ce::EffectContext short_values;
  // Two ids but one value: "b" is found at place 1, which the value list doesn't reach, so the
  // lookup has to check the length before it reads.
  short_values.control_ids = {"a", "b"};
  short_values.control_values = {1};
  ce::EffectContextScope scope(short_values);
  EXPECT_EQ(ce::control_value("b"), std::nullopt);
}

// A bound value adds the clip's measure of its source to what its keys give, and only inside a
// draw that measured it; the other slots, or no draw, leave the keyed number.
TEST(EffectContext, ABoundValueAddsItsSourcesMeasure) {
  namespace te = qm_core::model::transition_effect;
  te::Value ramp = te::value_ramp();
  te::Value fixed = te::fixed(0.5f);
  ce::EffectContext measured;
  // The slots are indexed by BindSource. The two set here get a measure; the others stay as they
  // are by default, and the case for face_center_x expects such a slot to add nothing.
  measured.binds[static_cast<std::size_t>(ce::BindSource::face_size)] = 0.2f;
  measured.binds[static_cast<std::size_t>(ce::BindSource::subject_top)] = -0.25f;
  struct Case {
    const char* name;
    te::Value value;
    std::optional<ce::BindSource> bind;
    // Null means the value is read outside a draw. Otherwise it points at `measured`, which has to
    // outlive the scope opened for the case.
    const ce::EffectContext* context;
    float progress, want;
  };
  // The sums at work: the ramp gives 0.5 halfway and the face measure adds 0.2, so 0.7; at its end
  // the ramp gives 1 and the subject's top takes off 0.25, so 0.75. The fixed 0.5 stays 0.5 when
  // unbound, outside a draw or bound to a slot without a measure.
  const Case cases[] = {
      {"unbound", fixed, std::nullopt, &measured, 0, 0.5f},
      {"bound outside a draw", fixed, ce::BindSource::face_size, nullptr, 0, 0.5f},
      {"bound to a measured face", fixed, ce::BindSource::face_size, &measured, 0, 0.7f},
      {"bound to an unmeasured slot", fixed, ce::BindSource::face_center_x, &measured, 0, 0.5f},
      {"keys first, then the measure", ramp, ce::BindSource::face_size, &measured, 0.5f, 0.7f},
      {"a negative measure", ramp, ce::BindSource::subject_top, &measured, 1, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The binding goes on a copy, so c.value stays unbound and can serve as the reference for the
    // keyed number below.
    te::Value v = c.value;
    v.bind = c.bind;
    // An optional lets the scope last until the end of this round of the loop when there is a
    // context, and not exist at all when there is none. Opened inside the `if` as a plain
    // variable, it would close before the value is read.
    std::optional<ce::EffectContextScope> scope;
    if (c.context) scope.emplace(*c.context);
    // Compared as nearly equal floats, since sums such as 0.5 + 0.2 needn't give the exact bits of
    // 0.7.
    EXPECT_FLOAT_EQ(v.value_at(c.progress), c.want);
    // The keyed number is the same with and without a binding, even while a draw with measures is
    // open.
    EXPECT_FLOAT_EQ(v.keyed_value_at(c.progress), c.value.keyed_value_at(c.progress));
  }
}

// =====================================================================================
// Where an effect's span falls on a clip
// =====================================================================================

TEST(EffectSpanOnClip, EachSpanOnATenSecondClipFromTwoSeconds) {
  const Clip c = clip(1, TrackKind::Screen, 2, 10);
  // It has a length of 1.5 s but no clip settings, so the length must be ignored and the whole
  // clip covered.
  ProjectEffect no_settings;
  no_settings.duration = secs(1.5);
  struct Case {
    const char* name;
    ProjectEffect effect;
    // A time on the timeline, not an offset into the clip: 5 on a clip that starts at 2 gives a
    // start of 5, not 7.
    std::optional<double> at;
    double start, length;
  };
  // The clip runs from 2 to 12 s. An outro of 1.5 s starts at 12 - 1.5 = 10.5. A Length effect at
  // 11.5 would end at 13, so it moves back to 10.5, and one at 1 moves up to 2. An effect of 20 s
  // is cut to the clip's 10, which puts even an outro at the clip's start.
  const Case cases[] = {
      {"no settings", no_settings, {}, 2, 10},
      {"whole", clip_effect(1, "", CostClass::light, EffectSpan::Whole, 1.5), {}, 2, 10},
      {"intro", clip_effect(1, "", CostClass::light, EffectSpan::Intro, 1.5), {}, 2, 1.5},
      {"outro", clip_effect(1, "", CostClass::light, EffectSpan::Outro, 1.5), {}, 10.5, 1.5},
      {"length without at",
       clip_effect(1, "", CostClass::light, EffectSpan::Length, 1.5),
       {},
       2,
       1.5},
      {"length at 5 s", clip_effect(1, "", CostClass::light, EffectSpan::Length, 1.5), 5, 5, 1.5},
      {"length pulled back to end with the clip",
       clip_effect(1, "", CostClass::light, EffectSpan::Length, 1.5), 11.5, 10.5, 1.5},
      {"length at before the clip", clip_effect(1, "", CostClass::light, EffectSpan::Length, 1.5),
       1, 2, 1.5},
      {"longer than the clip",
       clip_effect(1, "", CostClass::light, EffectSpan::Outro, 20),
       {},
       2,
       10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::optional<Time> at;
    if (k.at) at = secs(*k.at);
    const auto [start, length] = qm_core::logic::effect_span_on_clip(k.effect, c, at);
    EXPECT_EQ(start, secs(k.start));
    EXPECT_EQ(length, secs(k.length));
  }
}

// =====================================================================================
// effect_layer_add
// =====================================================================================

TEST(EffectLayerAdd, RefusalsInTheirOrder) {
  // Takes the arguments by value, changes the copy and returns it, so each row of the table starts
  // from fresh arguments.
  auto with = [](EffectLayerAdd a, auto&& fn) {
    fn(a);
    return a;
  };
  // Key i sits at i * step microseconds: a step of 10 gives rising times, 0 gives equal ones and
  // -5 puts the second key before the first. The values stay at their default, which lies inside
  // the 0 to 2 of "strength", so the times and the count are what is tested.
  auto keys = [](std::size_t n, std::int64_t step) {
    std::vector<ControlKey> out(n);
    for (std::size_t i = 0; i < n; ++i)
      out[i].at = Time::from_us(static_cast<std::int64_t>(i) * step);
    return out;
  };
  // One point short of the smallest shape, a triangle.
  mc::EffectSubject two_points =
      EffectSubject::shape(qm_core::model::mask::LayerMask{.points = {{}, {}}});
  const std::string no_clip_99 = "clip " + cid(99).to_string() + " not found";
  struct Case {
    const char* name;
    EffectLayerAdd args;
    std::string refused;  // "" when accepted
  };
  // Without `over` a layer lasts 5 s by default, which is why Plain is refused at 5.0 s and why
  // the largest start fails by 5000000; that end must be refused without the sum wrapping round.
  // The heavy limit is compared exactly although its message is rounded: 3.04 s is refused and
  // shown as 3.0 s. The kind of clip is checked on the target, not on `over`, so a layer over a
  // title passes once it targets what is below.
  const Case cases[] = {
      {"an effect not in the project", add(Effect(42)),
       "effect " + eid(42).to_string() + " not found"},
      {"a transition", add(wipe), "that's a transition: put it on a cut with clip_set_transition"},
      {"over a missing clip", add_over(glow, 99), no_clip_99},
      {"duration 0", with(add(glow), [](auto& a) { a.duration = Time{}; }),
       "start must be ≥ 0 and duration positive"},
      {"start -1", with(add(glow), [](auto& a) { a.start = Time::from_us(-1); }),
       "start must be ≥ 0 and duration positive"},
      {"an end past the 64-bit range",
       with(add(glow),
            [](auto& a) { a.start = Time::from_us(std::numeric_limits<std::int64_t>::max()); }),
       "start (9223372036854775807) + duration (5000000) is past the last time a clip can end "
       "(9223372036854775807 µs)"},
      {"a chosen subject below",
       with(add(glow), [](auto& a) { a.subject = EffectSubject::matte("cat"); }),
       "a chosen subject or a tracked shape is in one clip: target that clip"},
      {"a cut-out the media has",
       with(add_over(glow, 1), [](auto& a) { a.subject = EffectSubject::matte("cat"); }), ""},
      {"a cut-out the media lacks",
       with(add_over(glow, 1), [](auto& a) { a.subject = EffectSubject::matte("Cat"); }),
       "the clip has no cut-out \"Cat\": make it with subject_prepare"},
      {"a cut-out of a clip without media",
       with(add_over(glow, 3), [](auto& a) { a.subject = EffectSubject::matte("cat"); }),
       "the clip has no cut-out \"cat\": make it with subject_prepare"},
      {"a cut-out of a missing target clip",
       with(add(glow),
            [](auto& a) {
              // The target is given directly, without `over`. The clip has to be found before its
              // cut-outs can be searched, so the missing clip is what gets reported.
              a.target = EffectTarget::clip(cid(99));
              a.subject = EffectSubject::matte("cat");
            }),
       no_clip_99},
      {"a shape of two points", with(add_over(glow, 1), [&](auto& a) { a.subject = two_points; }),
       "a tracked shape needs at least 3 points"},
      {"version 2 of 2", with(add(glow), [](auto& a) { a.variant = 2; }), ""},
      {"version 3 of 2", with(add(glow), [](auto& a) { a.variant = 3; }),
       "variant must be 0–2 (got 3)"},
      {"heavy for exactly 3 s", with(add(shake), [](auto& a) { a.duration = secs(3); }), ""},
      {"heavy for 3.04 s", with(add(shake), [](auto& a) { a.duration = Time::from_us(3040000); }),
       "\"Shake\" is a heavy effect: it runs at most 3 s (this is 3.0 s)"},
      {"without settings it counts as heavy", add(plain),
       "\"Plain\" is a heavy effect: it runs at most 3 s (this is 5.0 s)"},
      {"light for a minute", with(add(glow), [](auto& a) { a.duration = secs(60); }), ""},
      {"needs a person, below", add(cutout),
       "this effect works on a person: it plays on one clip (target {\"clip\": id})"},
      {"needs a person, over video", add_over(cutout, 1), ""},
      {"a target clip missing",
       with(add(glow), [](auto& a) { a.target = EffectTarget::clip(cid(99)); }), no_clip_99},
      {"over a title", add_over(glow, 2), "an effect plays on a video or picture clip"},
      {"over a picture clip without media", add_over(glow, 3), ""},
      {"over a title, targeting below",
       with(add_over(glow, 2), [](auto& a) { a.target = EffectTarget::below(); }), ""},
      {"a control the effect lacks",
       with(add(glow), [](auto& a) { a.controls = {{ControlSetting{"nope", 0, {}}}}; }),
       "the effect has no control \"nope\""},
      {"a toggle at 1.5",
       with(add(glow), [](auto& a) { a.controls = {{ControlSetting{"flash", 1.5f, {}}}}; }),
       "Flash: values go from 0 to 1"},
      {"a number at its ends",
       with(add(glow),
            [](auto& a) {
              // Both ends of the range are allowed values, and naming the same control twice isn't
              // refused.
              a.controls = {{ControlSetting{"strength", 0, {}}, ControlSetting{"strength", 2, {}}}};
            }),
       ""},
      {"a number above its range",
       with(add(glow), [](auto& a) { a.controls = {{ControlSetting{"strength", 2.5f, {}}}}; }),
       "Strength: values go from 0 to 2"},
      {"a NaN value",
       with(add(glow), [&](auto& a) { a.controls = {{ControlSetting{"strength", nan, {}}}}; }),
       "Strength: values go from 0 to 2"},
      {"a key outside the range",
       with(add(glow),
            [](auto& a) {
              // The control's own value, 1, is in range. The key alone is below 0, so the refusal
              // shows that key values are held to the same range.
              a.controls = {{ControlSetting{"strength", 1, {ControlKey{Time{}, -0.5f, {}}}}}};
            }),
       "Strength: values go from 0 to 2"},
      {"keys at equal times",
       with(add(glow),
            [&](auto& a) { a.controls = {{ControlSetting{"strength", 1, keys(2, 0)}}}; }),
       "Strength: keys in time order, at most 256"},
      {"keys going back",
       with(add(glow),
            [&](auto& a) { a.controls = {{ControlSetting{"strength", 1, keys(2, -5)}}}; }),
       "Strength: keys in time order, at most 256"},
      {"256 keys",
       with(add(glow),
            [&](auto& a) { a.controls = {{ControlSetting{"strength", 1, keys(256, 10)}}}; }),
       ""},
      {"257 keys",
       with(add(glow),
            [&](auto& a) { a.controls = {{ControlSetting{"strength", 1, keys(257, 10)}}}; }),
       "Strength: keys in time order, at most 256"},
      // The subject comes before the version, the version before the length.
      {"subject before version",
       with(add(glow),
            [](auto& a) {
              // Both fields are wrong here: a cut-out needs a target clip, and Glow has no variant
              // 9. The message tells which check ran first.
              a.subject = EffectSubject::matte("cat");
              a.variant = 9;
            }),
       "a chosen subject or a tracked shape is in one clip: target that clip"},
      {"version before length",
       with(add(shake),
            [](auto& a) {
              // Shake has no variants, so 0 is the one number it takes. The 10 s would also break
              // the limit for heavy effects, but that is looked at later.
              a.variant = 1;
              a.duration = secs(10);
            }),
       "variant must be 0–0 (got 1)"},
  };
  // One project serves all the cases, because running a command returns a list of changes and
  // leaves the project as it was.
  const Project p = base();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
}

TEST(EffectLayerAdd, OverAClipCoversItsSpanAndJoinsItsLink) {
  const Project p = base();
  struct Case {
    const char* name;
    EffectLayerAdd args;
    double start, length;
    std::string label;
  };
  // `at` matters for the Length span here: it is the time on the timeline where the effect should
  // begin, before it is fitted into the clip.
  auto at = [](EffectLayerAdd a, double s) {
    a.at = secs(s);
    return a;
  };
  // The clip covers 2 to 12 s, so these are the same placements as in the span test above, now
  // read from the layer the command adds.
  const Case cases[] = {
      {"whole", add_over(glow, 1), 2, 10, "Glow"},
      {"outro", add_over(shake, 1), 10.5, 1.5, "Shake"},
      {"length at 11.5 s ends with the clip", at(add_over(echo, 1), 11.5), 10.5, 1.5, "Echo"},
      {"length at 1 s starts with the clip", at(add_over(echo, 1), 1), 2, 1.5, "Echo"},
      {"an effect longer than the clip", add_over(long_intro, 1), 2, 10, "Long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(p, c.args);
    // Stops the test before the result is opened, since a refused command has no list of changes
    // to index.
    ASSERT_TRUE(r) << refusal(r);
    // The over clip had no link: it gets a fresh one first, the layer joins it.
    ASSERT_EQ(r->size(), 3u);
    // The order of the three changes is fixed: the link on the clip, then the added layer, then
    // the stack. The clip has to carry the link before a layer can share it.
    const auto& linked = changed((*r)[0]);
    EXPECT_EQ(linked.before, find(p, cid(1)));
    ASSERT_TRUE(linked.after.link);
    // The expected clip is a copy of the old one with just the link replaced. Comparing whole
    // clips catches a change to its time, lane or media as well.
    Clip want_over = find(p, cid(1));
    want_over.link = linked.after.link;
    EXPECT_EQ(linked.after, want_over);

    const Clip& layer = added(r);
    EXPECT_EQ(layer.start, secs(c.start));
    EXPECT_EQ(layer.duration, secs(c.length));
    EXPECT_EQ(layer.link, linked.after.link);
    EXPECT_EQ(layer.kind, ClipKind::Effect);
    EXPECT_EQ(layer.track, TrackKind::Effects);
    EXPECT_EQ(layer.lane_index, 0);
    EXPECT_EQ(layer.transform, mc::Transform{});
    EXPECT_EQ(layer.label, c.label);
    // No target was given, so it follows `over`.
    EXPECT_EQ(lab_of(layer).target, EffectTarget::clip(cid(1)));
    EXPECT_EQ(lab_of(layer).subject, std::nullopt);
    EXPECT_TRUE(lab_of(layer).controls.empty());
    EXPECT_TRUE(std::holds_alternative<ch::StackChanged>((*r)[2]));
  }

  // A clip with a link already: the layer joins it and nothing else changes but the stack.
  const Result linked = run(p, add_over(glow, 4));
  ASSERT_TRUE(linked) << refusal(linked);
  // The layer and the stack change. A third entry would mean that clip 4 was changed although its
  // link could be used as it is.
  ASSERT_EQ(linked->size(), 2u);
  EXPECT_EQ(added(linked).link, lid(9));

  // Targeting another clip (or below) makes no link.
  EffectLayerAdd elsewhere = add_over(glow, 1);
  // `over` decides the time and `target` the clip that is drawn on. The layer starts at 2 s
  // because of clip 1, yet plays on clip 4, and doesn't take clip 4's link 9: when adding, a link
  // is shared only if both name the same clip.
  elsewhere.target = EffectTarget::clip(cid(4));
  const Result r = run(p, elsewhere);
  ASSERT_TRUE(r) << refusal(r);
  EXPECT_EQ(r->size(), 2u);
  EXPECT_EQ(added(r).link, std::nullopt);
  EXPECT_EQ(added(r).start, secs(2));
}

TEST(EffectLayerAdd, WithoutOverStartsAtZeroForFiveSecondsOrTheSpan) {
  const Project p = base();
  struct Case {
    const char* name;
    EffectLayerAdd args;
    double start, length;
  };
  // Pop is an intro of 1.5 s. The start and duration given win over that length, so the layer
  // covers 4 to 6 s.
  EffectLayerAdd given = add(pop);
  given.start = secs(4);
  given.duration = secs(2);
  given.at = secs(100);  // not used without `over`
  // Without a clip to fit, a Whole effect has no length to follow and takes the default 5 s, while
  // an Intro effect keeps its own 1.5 s.
  const Case cases[] = {
      {"whole", add(glow), 0, 5},
      {"intro takes the effect's length", add(pop), 0, 1.5},
      {"start and duration given", given, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(p, c.args);
    const Clip& layer = added(r);
    EXPECT_EQ(layer.start, secs(c.start));
    EXPECT_EQ(layer.duration, secs(c.length));
    EXPECT_TRUE(lab_of(layer).target.is_below());
    EXPECT_EQ(layer.link, std::nullopt);
  }

  // The settings given land in the content as given.
  EffectLayerAdd full = add(glow);
  full.variant = 2;
  full.controls = {{ControlSetting{"strength", 1.5f, {ControlKey{Time{}, 0, {}}}}}};
  // A target without `over`: the cut-out is looked up in clip 1, so the subject is allowed, while
  // the layer's time doesn't come from that clip.
  full.target = EffectTarget::clip(cid(1));
  full.subject = EffectSubject::matte("cat");
  const Result r = run(p, full);
  const Clip layer = added(r);
  const LabEffectContent& c = lab_of(layer);
  EXPECT_EQ(c.effect, eid(glow));
  EXPECT_EQ(c.variant, 2);
  EXPECT_EQ(c.controls, *full.controls);
  EXPECT_EQ(c.subject, EffectSubject::matte("cat"));
  EXPECT_EQ(c.target, EffectTarget::clip(cid(1)));
}

TEST(EffectLayerAdd, LaneSkipsBusyAndLockedLanesAndJoinsTheStackUnderText) {
  Project p = base();
  // Lane 0 busy 0–6 s; lane 1 locked; lane 3 holds a clip that ends where the layer starts.
  p.timeline.clips.push_back(clip(20, TrackKind::Effects, 0, 6, ClipKind::Effect, 0));
  // Ends at 1 s, exactly where the layers below start.
  p.timeline.clips.push_back(clip(21, TrackKind::Effects, 0, 1, ClipKind::Effect, 3));
  lock(p, TrackKind::Effects, 1);
  p = applied(p, {});
  // The order is taken before the command runs, because the expected stack is this order with one
  // lane put in.
  const std::vector<LaneKey> order_before = p.timeline.lane_stack();

  EffectLayerAdd a = add(glow);
  // With the default 5 s the layer covers 1 to 6 s. Lane 0 is busy and lane 1 locked, so lane 2 is
  // next; lane 3 would have room as well, but the lowest lane that fits wins.
  a.start = secs(1);
  const Result r = run(p, a);
  EXPECT_EQ(added(r).lane_index, 2);
  const ch::StackChanged* s = stack_change(r);
  ASSERT_NE(s, nullptr);
  // `before` is the stack as stored, which may differ from the full order that lane_stack() works
  // out. Undo has to put back the stored one.
  EXPECT_EQ(s->before, p.timeline.stack);
  std::vector<LaneKey> want = order_before;
  // The first text lane from the bottom. Inserting in front of it puts the new lane right under
  // the text, so an effect on what is below leaves titles and captions alone.
  auto text = std::find_if(want.begin(), want.end(), [](const LaneKey& k) {
    return k.track == TrackKind::Titles || k.track == TrackKind::Captions;
  });
  // Without this check a project that has no text lane would put the lane at the end and the test
  // would no longer show what it is for.
  ASSERT_NE(text, want.end());
  want.insert(text, LaneKey{TrackKind::Effects, 2});
  EXPECT_EQ(s->after, want);

  // A layer that fits on lane 3 (the clip there only touches it) goes there; the lane is in the
  // order already, so the stack stays.
  EffectLayerAdd b = add(glow);
  b.start = secs(1);
  b.duration = secs(1);
  // Now lanes 1 and 2 are locked and lane 0 is still busy. The layer covers 1 to 2 s and the clip
  // on lane 3 ends at 1 s; clips that merely touch don't overlap, so lane 3 has room.
  lock(p, TrackKind::Effects, 2);
  const Result r3 = run(applied(p, {}), b);
  EXPECT_EQ(added(r3).lane_index, 3);
  EXPECT_EQ(stack_change(r3), nullptr);
  // The added clip is the whole result: an unchanged stack gives no entry.
  EXPECT_EQ(r3->size(), 1u);

  // Without any Titles or Captions lane the new lane goes on top.
  Project bare = project({clip(1, TrackKind::Screen, 0, 4)});
  bare.effects = effects();
  const Result top = run(bare, add(glow));
  ASSERT_NE(stack_change(top), nullptr);
  // The stack is listed from bottom to top, so the last entry is the one on top.
  EXPECT_EQ(stack_change(top)->after,
            (std::vector<LaneKey>{{TrackKind::Screen, 0}, {TrackKind::Effects, 0}}));
}

// =====================================================================================
// effect_layer_set
// =====================================================================================

EffectLayerSet set_layer() {
  // Names layer 10 of with_layer() and nothing else. A field left unset means "keep what is
  // there".
  EffectLayerSet s;
  s.clip_id = cid(10);
  return s;
}

TEST(EffectLayerSet, WhatEachFieldKeepsOrReplaces) {
  const Project p = with_layer();
  const Clip& layer = find(p, cid(10));

  // Expects exactly one change and returns the layer as it is afterwards. If the command is
  // refused or gives another number of changes, the test is marked as failed and the old layer is
  // returned, so later lines still have a clip to read.
  auto after = [&](const EffectLayerSet& s) {
    const Result r = run(p, s);
    EXPECT_TRUE(r && r->size() == 1) << refusal(r);
    return r && r->size() == 1 ? changed(r->front()).after : layer;
  };

  {
    SCOPED_TRACE("another effect without variant or controls");
    EffectLayerSet s = set_layer();
    // Glow's variant 1 and strength setting mean nothing to Pop, so a change of effect drops both
    // unless new ones come with it. The target and the link belong to the layer and stay.
    s.effect = eid(pop);
    const Clip c = after(s);
    EXPECT_EQ(c.label, "Pop");
    EXPECT_EQ(lab_of(c).effect, eid(pop));
    EXPECT_EQ(lab_of(c).variant, 0);
    EXPECT_TRUE(lab_of(c).controls.empty());
    EXPECT_EQ(lab_of(c).target, EffectTarget::clip(cid(1)));
    EXPECT_EQ(c.link, lid(5));
  }
  {
    SCOPED_TRACE("the same effect named keeps variant, controls and label");
    EffectLayerSet s = set_layer();
    // Naming the effect the layer already has doesn't count as a change of effect, so nothing is
    // reset.
    s.effect = eid(glow);
    s.subject = EffectSubject::person();  // kept as no subject, as it stood
    // Checked before the next line opens the result, which a refused command doesn't have. An
    // empty list rather than an equal before and after is what marks "nothing changed".
    EXPECT_EQ(refusal(run(p, s)), "");
    EXPECT_TRUE(run(p, s)->empty());
  }
  {
    SCOPED_TRACE("only controls replace the whole list");
    EffectLayerSet s = set_layer();
    // The old list holds strength 2. It is gone afterwards, as the new list replaces it and isn't
    // merged by id.
    s.controls = {{ControlSetting{"flash", 1, {}}}};
    const Clip c = after(s);
    EXPECT_EQ(lab_of(c).controls, *s.controls);
    EXPECT_EQ(lab_of(c).variant, 1);
    // An empty list differs from no list: it is a value given, and it clears the controls.
    // Treating the two alike would make it impossible to remove the last setting.
    s.controls = std::vector<ControlSetting>{};
    EXPECT_TRUE(lab_of(after(s)).controls.empty());
  }
  {
    SCOPED_TRACE("nothing given changes nothing");
    const Result r = run(p, set_layer());
    ASSERT_TRUE(r) << refusal(r);
    EXPECT_TRUE(r->empty());
  }
  {
    SCOPED_TRACE("to below clears the link");
    EffectLayerSet s = set_layer();
    // The layer no longer belongs to one clip, so staying linked would keep it tied to clip 1.
    s.target = EffectTarget::below();
    const Clip c = after(s);
    EXPECT_TRUE(lab_of(c).target.is_below());
    EXPECT_EQ(c.link, std::nullopt);
  }
  {
    SCOPED_TRACE("to another clip takes its link");
    EffectLayerSet s = set_layer();
    // The link follows the target: the layer leaves link 5 and joins the 9 that clip 4 already
    // has.
    s.target = EffectTarget::clip(cid(4));
    EXPECT_EQ(after(s).link, lid(9));
  }
  {
    SCOPED_TRACE("the same target keeps the link");
    EffectLayerSet s = set_layer();
    // Names the target the layer already has. The variant changes too, so there is a changed clip
    // in which to see that the link is still 5.
    s.target = EffectTarget::clip(cid(1));
    s.variant = 2;
    const Clip c = after(s);
    EXPECT_EQ(c.link, lid(5));
    EXPECT_EQ(lab_of(c).variant, 2);
  }
  {
    SCOPED_TRACE("a subject");
    EffectLayerSet s = set_layer();
    // Allowed without naming a target, since the layer already plays on clip 1, whose media has
    // this cut-out.
    s.subject = EffectSubject::matte("cat");
    EXPECT_EQ(lab_of(after(s)).subject, EffectSubject::matte("cat"));
  }

  // From below to a clip without a link: none.
  Project below = with_layer();
  // Gives the layer the state it would have after being set to below: no target clip and no link.
  // Clip 1 keeps its link 5, so the first run below expects the layer to join it.
  for (Clip& c : below.timeline.clips)
    if (c.id == cid(10)) {
      std::get<LabEffectContent>(*c.content).target = EffectTarget::below();
      c.link.reset();
    }
  EffectLayerSet s = set_layer();
  s.target = EffectTarget::clip(cid(1));
  const Result r = run(below, s);
  ASSERT_TRUE(r && r->size() == 1) << refusal(r);
  EXPECT_EQ(changed(r->front()).after.link, lid(5));
  // The same layer, now with no link on clip 1 either.
  Project unlinked = below;
  for (Clip& c : unlinked.timeline.clips)
    if (c.id == cid(1)) c.link.reset();
  const Result r2 = run(unlinked, s);
  // One change, to the layer alone. Unlike adding a layer over a clip, setting a target doesn't
  // make a fresh link for a clip that has none.
  ASSERT_TRUE(r2 && r2->size() == 1) << refusal(r2);
  EXPECT_EQ(changed(r2->front()).after.link, std::nullopt);
}

TEST(EffectLayerSet, Refusals) {
  // The lane is locked after the layer is placed on it, since the layer must exist for the lock to
  // be what stops the command.
  Project locked = with_layer();
  lock(locked, TrackKind::Effects, 0);
  auto with = [](auto&& fn) {
    EffectLayerSet s = set_layer();
    fn(s);
    return s;
  };
  struct Case {
    const char* name;
    Project project;
    EffectLayerSet args;
    std::string refused;
  };
  // A locked lane refuses even a call that would change nothing. The limit for heavy effects uses
  // the layer's present length: it is 10 s long, so switching it to Shake fails although no
  // duration is given. The variant is judged against the effect the layer already has when no
  // other is named.
  const Case cases[] = {
      {"a missing clip", with_layer(), with([](auto& s) { s.clip_id = cid(99); }),
       "clip " + cid(99).to_string() + " not found"},
      {"a locked lane", locked, set_layer(),
       "lane Effects #0 is locked: unlock it with lane_set_locked"},
      {"not an Effect layer", with_layer(), with([](auto& s) { s.clip_id = cid(1); }),
       "that clip isn't an Effect layer"},
      {"an effect not in the project", with_layer(), with([](auto& s) { s.effect = eid(42); }),
       "effect " + eid(42).to_string() + " not found"},
      {"a transition", with_layer(), with([](auto& s) { s.effect = eid(wipe); }),
       "that's a transition: put it on a cut with clip_set_transition"},
      {"a version past the effect's", with_layer(), with([](auto& s) { s.variant = 3; }),
       "variant must be 0–2 (got 3)"},
      {"the layer's length for a heavy effect", with_layer(),
       with([](auto& s) { s.effect = eid(shake); }),
       "\"Shake\" is a heavy effect: it runs at most 3 s (this is 10.0 s)"},
      {"a control out of its range", with_layer(),
       with([](auto& s) { s.controls = {{ControlSetting{"strength", 9, {}}}}; }),
       "Strength: values go from 0 to 2"},
      {"a target clip missing", with_layer(),
       with([](auto& s) { s.target = EffectTarget::clip(cid(99)); }),
       "clip " + cid(99).to_string() + " not found"},
      {"a title target", with_layer(), with([](auto& s) { s.target = EffectTarget::clip(cid(2)); }),
       "an effect plays on a video or picture clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(c.project, c.args)), c.refused);
  }
}

// =====================================================================================
// color_layer_add
// =====================================================================================

Clip only_added(const Result& r) {
  // A colour layer gives two changes, the clip and the stack, because it goes on a lane that isn't
  // in use yet.
  EXPECT_TRUE(r && r->size() == 2) << refusal(r);
  return added(r);
}

TEST(ColorLayerAdd, LengthAndPlace) {
  {
    SCOPED_TRACE("an empty project without a duration");
    const Result r = run(project({}), ColorLayerAdd{});
    const Clip& c = only_added(r);
    EXPECT_EQ(c.start, Time{});
    // There is nothing to cover in an empty project, so the length falls back to 3 s.
    EXPECT_EQ(c.duration, secs(3));
    EXPECT_EQ(c.kind, ClipKind::Effect);
    EXPECT_EQ(c.track, TrackKind::Effects);
    EXPECT_EQ(c.lane_index, 0);
    EXPECT_EQ(c.content, mc::ClipContent(mc::ClipContent::ColorLayer{}));
    EXPECT_EQ(c.grade, std::nullopt);
    EXPECT_EQ(c.color_key, std::nullopt);
  }
  const Project twelve = project({clip(1, TrackKind::Screen, 0, 12)});
  struct Case {
    const char* name;
    std::optional<double> start, duration;
    double want_start, want_length;
  };
  // The project ends at 12 s. From 2 s there are 10 left to cover; from 12 or 20 nothing is left,
  // so the 3 s fallback applies. A duration given is used as it is, even when 1 + 30 runs far past
  // the end.
  const Case cases[] = {
      {"start 2 s runs to the end", 2, {}, 2, 10},
      {"start past the end takes 3 s", 20, {}, 20, 3},
      {"start at the end takes 3 s", 12, {}, 12, 3},
      {"a duration given", 1, 30, 1, 30},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ColorLayerAdd a;
    if (k.start) a.start = secs(*k.start);
    if (k.duration) a.duration = secs(*k.duration);
    // only_added() returns a copy, and binding it to a reference keeps that copy alive until the
    // end of this round, although the command's result is already gone.
    const Clip& c = only_added(run(twelve, a));
    EXPECT_EQ(c.start, secs(k.want_start));
    EXPECT_EQ(c.duration, secs(k.want_length));
  }

  // Lanes 0 and 2 used (at any time), lane 1 locked: lane 3.
  Project p = project({clip(1, TrackKind::Screen, 0, 12),
                       clip(2, TrackKind::Effects, 50, 1, ClipKind::Effect, 0),
                       clip(3, TrackKind::Effects, 90, 1, ClipKind::Effect, 2), title(4, 0, 2)});
  lock(p, TrackKind::Effects, 1);
  // The stored stack leaves out the Effects lanes and has the titles below the video. That makes
  // the stored stack differ from the full order, and shows that the new lane goes under the titles
  // wherever they stand.
  p.timeline.stack = {{TrackKind::Titles, 0}, {TrackKind::Screen, 0}};
  const Result r = run(applied(p, {}), ColorLayerAdd{});
  // The clips on lanes 0 and 2 lie at 50 and 90 s, far from the new layer, and their lanes are
  // passed over all the same. A colour layer wants a lane of its own, where effect_layer_add
  // accepts one with room at the right time.
  EXPECT_EQ(only_added(r).lane_index, 3);
  const ch::StackChanged* s = stack_change(r);
  ASSERT_NE(s, nullptr);
  // `before` is the stored list of two, while `after` is built from the full lane order, so the
  // two lists differ by more than the new lane.
  EXPECT_EQ(s->before, p.timeline.stack);
  std::vector<LaneKey> want = p.timeline.lane_stack();
  want.insert(std::find(want.begin(), want.end(), LaneKey{TrackKind::Titles, 0}),
              LaneKey{TrackKind::Effects, 3});
  EXPECT_EQ(s->after, want);

  // No Titles or Captions lane: on top; the stack change comes even when nothing was stored.
  const Result top = run(twelve, ColorLayerAdd{});
  ASSERT_NE(stack_change(top), nullptr);
  // Nothing was stored, so undo goes back to an empty stack, although the order after the command
  // also names the Screen lane.
  EXPECT_TRUE(stack_change(top)->before.empty());
  EXPECT_EQ(stack_change(top)->after,
            (std::vector<LaneKey>{{TrackKind::Screen, 0}, {TrackKind::Effects, 0}}));
}

TEST(ColorLayerAdd, GradeLutAndKey) {
  const Project p = project({});
  mc::LutRef lut{"luts/teal.cube", "Teal", 33, 80, false};
  mc::ColorGrade warm;
  warm.warmth = 20;
  mc::ColorGrade with_other_lut = warm;
  // A grade that brings its own LUT, so the case can show which one wins when a LUT is given
  // separately.
  with_other_lut.lut = mc::LutRef{"luts/old.cube", "Old", 17, 100, false};
  ClipColorKey everything;
  // The full circle of hues and the full ranges of saturation and luma: a key that leaves nothing
  // out does the same as no key, and is stored as none.
  everything.hue_width = 360;
  everything.sat_min = 0, everything.sat_max = 100, everything.luma_min = 0,
  everything.luma_max = 100;
  ClipColorKey everything_inverted = everything;
  // Turned round, the same ranges select nothing. That isn't the same as no key, so it must not be
  // dropped along with the plain one.
  everything_inverted.invert = true;
  ClipColorKey red;

  struct Case {
    const char* name;
    ColorLayerAdd args;
    std::optional<mc::ColorGrade> grade;
    std::optional<ClipColorKey> key;
  };
  mc::ColorGrade lut_only;
  lut_only.lut = lut;
  mc::ColorGrade warm_with_lut = warm;
  // The warmth of 20 stays; the LUT is the one part that is replaced.
  warm_with_lut.lut = lut;
  // The arguments are given by position: start, duration, grade, LUT, key. Moving a field in
  // ColorLayerAdd would change what these rows mean.
  const Case cases[] = {
      {"a neutral grade given is none", {{}, {}, mc::ColorGrade{}, {}, {}}, {}, {}},
      {"a grade as given", {{}, {}, warm, {}, {}}, warm, {}},
      {"a LUT alone", {{}, {}, {}, lut, {}}, lut_only, {}},
      {"a LUT replaces the grade's", {{}, {}, with_other_lut, lut, {}}, warm_with_lut, {}},
      {"a key that selects everything is none", {{}, {}, {}, {}, everything}, {}, {}},
      {"inverted, it is kept", {{}, {}, {}, {}, everything_inverted}, {}, everything_inverted},
      {"a key", {{}, {}, {}, {}, red}, {}, red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clip& layer = only_added(run(p, c.args));
    EXPECT_EQ(layer.grade, c.grade);
    EXPECT_EQ(layer.color_key, c.key);
  }
}

TEST(ColorLayerAdd, Refusals) {
  ClipColorKey wide;
  wide.hue_width = 400;
  // The path is a single space, which counts as having none.
  mc::LutRef no_path{" ", "Teal", 33, 80, false};
  ClipColorKey backwards;
  // Both numbers are allowed by themselves, so the refusal comes from comparing them.
  backwards.sat_min = 60, backwards.sat_max = 40;
  // A grade is taken as given, unchecked.
  mc::ColorGrade odd;
  odd.brightness = 1000;
  struct Case {
    const char* name;
    ColorLayerAdd args;
    std::string refused;
  };
  // The start one microsecond below the largest time fails because of the default 3 s added to it.
  // In the row with both a bad LUT and a bad key, the message about the LUT shows that it is
  // checked first.
  const Case cases[] = {
      {"start -1", {Time::from_us(-1), {}, {}, {}, {}}, "start must be ≥ 0 and duration positive"},
      {"duration 0", {{}, Time{}, {}, {}, {}}, "start must be ≥ 0 and duration positive"},
      {"an end past the 64-bit range",
       {Time::from_us(std::numeric_limits<std::int64_t>::max() - 1), {}, {}, {}, {}},
       "start (9223372036854775806) + duration (3000000) is past the last time a clip can end "
       "(9223372036854775807 µs)"},
      {"a LUT without a path",
       {{}, {}, {}, no_path, {}},
       "give the path lut_import returned for this LUT"},
      {"the LUT before the key",
       {{}, {}, {}, no_path, wide},
       "give the path lut_import returned for this LUT"},
      {"a key out of range",
       {{}, {}, {}, {}, wide},
       "hue_width must be between 0 and 360, not 400"},
      {"a key upside down", {{}, {}, {}, {}, backwards}, "sat_min is above sat_max"},
      {"an odd grade passes", {{}, {}, odd, {}, {}}, ""},
  };
  const Project p = project({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
}

// =====================================================================================
// clip_set_color_key
// =====================================================================================

Project colour_project() {
  Clip layer = clip(7, TrackKind::Effects, 0, 5, ClipKind::Effect);
  layer.content = mc::ClipContent(mc::ClipContent::ColorLayer{});
  // The layer starts with a default key, so that clearing it is a real change and giving an equal
  // key is none.
  layer.color_key = ClipColorKey{};
  // The same clip kind and track as the colour layer, with other content. A check on the kind
  // alone would let a colour key onto it.
  Clip focus = clip(8, TrackKind::Effects, 0, 5, ClipKind::Effect, 1);
  focus.content = mc::ClipContent(mc::ClipContent::FocusLayer{});
  return project({clip(1, TrackKind::Screen, 0, 5), layer, focus});
}

TEST(ClipSetColorKey, SetsClearsAndRefuses) {
  const Project p = colour_project();
  ClipColorKey everything;
  // Just the hue width differs from a default key, and that is expected to be enough to select
  // everything.
  everything.hue_width = 360;
  ClipColorKey everything_inverted = everything;
  everything_inverted.invert = true;
  ClipColorKey blue;
  blue.hue = 240;
  ClipColorKey bad;
  bad.softness = -1;
  // A copy, so the lock doesn't reach the cases that use `p`.
  Project locked = p;
  lock(locked, TrackKind::Effects, 0);
  const std::string not_colour =
      "a colour key goes on a color layer. To grade one colour of a clip, add a color layer over "
      "it (color_layer_add with `key`, or color_key_pick on the clip)";

  struct Case {
    const char* name;
    Project project;
    ClipSetColorKey args;
    std::string refused;
    bool changes;
    std::optional<ClipColorKey> key;  // the key after, when it changes
  };
  // The focus layer is refused even when the key is to be cleared, which it doesn't have anyway:
  // what the clip is gets checked before what would change.
  const Case cases[] = {
      {"a new key", p, {cid(7), blue}, "", true, blue},
      {"the same key", p, {cid(7), ClipColorKey{}}, "", false, {}},
      {"none clears", p, {cid(7), {}}, "", true, {}},
      {"a key selecting everything clears", p, {cid(7), everything}, "", true, {}},
      {"inverted, it is kept", p, {cid(7), everything_inverted}, "", true, everything_inverted},
      {"a bad key", p, {cid(7), bad}, "softness must be between 0 and 100, not -1", false, {}},
      {"a video clip", p, {cid(1), blue}, not_colour, false, {}},
      {"a focus layer", p, {cid(8), {}}, not_colour, false, {}},
      {"a missing clip", p, {cid(99), {}}, "clip " + cid(99).to_string() + " not found", false, {}},
      {"a locked lane",
       locked,
       {cid(7), blue},
       "lane Effects #0 is locked: unlock it with lane_set_locked",
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(c.project, c.args);
    EXPECT_EQ(refusal(r), c.refused);
    // The message has been compared already, and a refused command has no changes to look at.
    if (!r) continue;
    ASSERT_EQ(r->size(), c.changes ? 1u : 0u);
    if (!c.changes) continue;
    const auto& e = changed(r->front());
    EXPECT_EQ(e.before, find(c.project, cid(7)));
    // Clip 7 as it was, with the key replaced. Comparing whole clips shows that the command
    // touches nothing else, and c.key is empty in the rows that clear.
    Clip want = e.before;
    want.color_key = c.key;
    EXPECT_EQ(e.after, want);
  }
}

// =====================================================================================
// As JSON through the command envelope, and the apply / undo / redo round trip
// =====================================================================================

CommandCall call(const std::string& text) { return qm_test::read_same<CommandCall>(text); }

TEST(EffectLayerCommands, RunFromTheirJsonForms) {
  const Project p = base();
  const std::string over = cid(1).to_string();
  // The null for `controls` has to read like a field left out, or the layer would not come out the
  // same as in the typed calls.
  const CommandCall a =
      call(R"({"command":"effect_layer_add","args":{"effect":")" + eid(shake).to_string() +
           R"(","over":")" + over + R"(","controls":null}})");
  const Result r = a.apply(p);
  const Clip& layer = added(r);
  // The outro of 1.5 s on a clip that ends at 12 s.
  EXPECT_EQ(layer.start, secs(10.5));
  EXPECT_EQ(layer.label, "Shake");
  EXPECT_EQ(std::string(a.label()), "Add effect");

  // The second command needs a project that holds the new layer, and has to use the id the first
  // command gave it.
  const Project after = applied(p, *r);
  const CommandCall s = call(R"({"command":"effect_layer_set","args":{"clip_id":")" +
                             layer.id.to_string() + R"(","target":"below"}})");
  EXPECT_EQ(std::string(s.label()), "Effect");
  const Result rs = s.apply(after);
  ASSERT_TRUE(rs && rs->size() == 1) << refusal(rs);
  // The layer had joined clip 1's fresh link when it was added over that clip. Setting it to below
  // takes it out again.
  EXPECT_EQ(changed(rs->front()).after.link, std::nullopt);

  const CommandCall c = call(R"({"command":"color_layer_add","args":{}})");
  EXPECT_EQ(std::string(c.label()), "Add color layer");
  // An empty list of arguments reads as the same call as an empty object.
  EXPECT_EQ(c, call(R"({"command":"color_layer_add","args":[]})"));
  // Base ends at 12 s, where clips 1 and 4 end, and the layer starts at 0.
  EXPECT_EQ(only_added(c.apply(p)).duration, secs(12));

  // The key names its hue alone; the other fields take their defaults.
  const CommandCall k = call(R"({"command":"clip_set_color_key","args":{"clip_id":")" +
                             cid(7).to_string() + R"(","key":{"hue":240}}})");
  EXPECT_EQ(std::string(k.label()), "Change selection");
  const Result rk = k.apply(colour_project());
  ASSERT_TRUE(rk && rk->size() == 1) << refusal(rk);
  // Stops before the next line reads through the optional key.
  ASSERT_TRUE(changed(rk->front()).after.color_key);
  EXPECT_EQ(changed(rk->front()).after.color_key->hue, 240.0f);
}

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// Wraps the arguments of one command in the general call, so commands of different types fit in
// the same table.
template <class Args>
CommandCall as_call(Args args) {
  return CommandCall{std::move(args)};
}

// The table is built on the first call and kept until the program ends, so the reference stays
// good. Each row has a name, a function that makes the starting project and one that makes the
// commands, so a round trip starts from fresh data.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"effect_layer_add_over_an_unlinked_clip", base,
       [] { return std::vector{command(as_call(add_over(shake, 1)))}; }},
      {"effect_layer_add_below", base, [] { return std::vector{command(as_call(add(glow)))}; }},
      {"effect_layer_set_retarget", with_layer,
       [] {
         EffectLayerSet s = set_layer();
         // A new target and a new effect in one step: link, label, variant and controls change
         // together, and undo has to bring them all back.
         s.target = EffectTarget::clip(cid(4));
         s.effect = eid(pop);
         return std::vector{command(as_call(s))};
       }},
      {"color_layer_add_with_key", base,
       [] {
         ColorLayerAdd a;
         // A default key selects less than everything, so it is stored with the layer instead of
         // being dropped.
         a.key = ClipColorKey{};
         a.start = secs(1);
         return std::vector{command(as_call(a))};
       }},
      {"clip_set_color_key_clears", colour_project,
       [] { return std::vector{command(as_call(ClipSetColorKey{cid(7), {}}))}; }},
  };
  return table;
}

QM_ROUND_TRIP_ROWS(EffectLayer, rows);

}  // namespace commands_effect_layer_test
