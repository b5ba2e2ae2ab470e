// The project's effect definitions: the check an effect passes to enter a project, the commands
// that add, edit and remove transitions and clip effects, and retouch, the built-in clip effect
// driven by three sliders.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "commands/clip/retouch_body.hpp"
#include "logic/effect_check.hpp"
#include "logic/effect_lookup.hpp"
#include "logic/json_pointer_edit.hpp"
#include "qm/core/commands/command_call.hpp"
#include "support/clip_fixtures.hpp"
#include "support/rec_test_support.hpp"
#include "support/round_trip.hpp"

namespace commands_effect_defs_test {

using namespace qm_test::clips;
namespace ce = qm_core::model::clip_effect;
namespace ch = qm_core::edit::change;
namespace mc = qm_core::model::clip;
namespace te = qm_core::model::transition_effect;
namespace tr = qm_core::commands::transition;
namespace op = tr::transition_effect_edit::effect_edit_op;
using ce::EffectKind;
using mc::ClipTransition;
using mc::ControlSetting;
using mc::LabEffectContent;
using nlohmann::json;
using qm_core::EffectId;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_effects::ClipSetRetouch;
using qm_core::model::project::ProjectEffect;
using tr::clip_effect::ClipEffectAdd;
using tr::clip_effect::ClipEffectEdit;
using tr::clip_effect::ClipEffectRemove;
using tr::transition_effect_add::TransitionEffectAdd;
using tr::transition_effect_edit::EffectEditOp;
using tr::transition_effect_edit::TransitionEffectEdit;
using tr::transition_effect_remove::TransitionEffectRemove;

// The same number gives the same id wherever it is used, so a test can name an effect by a small
// number and compare ids later.
EffectId eid(int n) { return id_of<EffectId>(n); }
// Wraps a refusal text in the error the commands return. Tests compare the whole error with it, so
// the wording of each refusal is part of what they pin down.
CoreError invalid(std::string reason) { return CoreError::invalid(std::move(reason)); }

// ---- effects ----

// One layer showing the given clip: the least stack an effect may hold.
qm_core::model::effect_graph::EffectGraphLayer clip_layer(te::EffectClip which) {
  // The same layer serves both kinds of effect: a transition asks for the incoming clip, while a
  // clip effect asks for itself. Mixing them up matters, because a transition that reads `self` is
  // refused.
  qm_core::model::effect_graph::layer_kind::Clip clip;
  clip.clip = which;
  qm_core::model::effect_graph::EffectGraphLayer l;
  l.id = "clip";
  l.kind = clip;
  return l;
}

// A valid format 2 transition, which tests then break in one place. Its 0.6 s sits inside the
// allowed 100000 to 3000000 µs. Variants, settings and the edited flag keep their defaults, so two
// calls with the same arguments compare equal.
ProjectEffect transition(int n, std::string name = "Wipe") {
  ProjectEffect e;
  e.format = 2;
  e.stack = {clip_layer(te::EffectClip::incoming)};
  e.id = eid(n);
  e.name = std::move(name);
  e.duration = secs(0.6);
  return e;
}

// A valid clip effect. Format 3 and the clip kind have to be set together, since the check refuses
// either one without the other, and the layers go in `stack`, never in `layers`.
ProjectEffect clip_fx(int n, std::string name = "Glow") {
  ProjectEffect e;
  e.format = 3;
  e.kind = EffectKind::clip;
  e.id = eid(n);
  e.name = std::move(name);
  e.duration = secs(1);
  e.clip = ce::ClipEffectSettings{};
  e.stack = {clip_layer(te::EffectClip::self)};
  return e;
}

// A format 1 transition with one clip layer.
ProjectEffect classic(int n) {
  // Starts from the format 2 transition and moves its content over: format 1 keeps layers in
  // `layers`, and an effect of that format with anything left in `stack` is refused. Hence the
  // clear before the new layer is set.
  ProjectEffect e = transition(n, "Slide");
  e.format = 1;
  e.stack.clear();
  e.layers = {te::EffectLayer{"slide", false, te::EffectLayerKind{}}};
  return e;
}

// Each layer made here has the id "l", so an effect with several of them repeats an id. The case
// with a hidden second mask passes with three such layers, so format 1 accepts repeated ids.
te::EffectLayer layer(te::EffectLayerKind kind, bool hidden = false) {
  return te::EffectLayer{"l", hidden, std::move(kind)};
}

// An empty list of sets is allowed: such a variant, like "Hard" below, has its own name and
// changes nothing.
te::EffectVariant variant(std::string name, std::vector<te::VariantSet> set = {}) {
  return te::EffectVariant{std::move(name), std::move(set)};
}

// The path is a JSON pointer into the effect's written form and starts with a slash. Durations are
// whole microseconds there, so 900000 stands for 0.9 s.
te::VariantSet sets(std::string path, json value) {
  return te::VariantSet{std::move(path), std::move(value)};
}

// ---- the check ----

TEST(EffectCheck, OneVersionByItself) {
  struct Case {
    const char* name;
    ProjectEffect effect;
    std::optional<CoreError> want;  // none: passes
  };
  // Takes the effect by value and returns the changed copy, so a case can be written inline in the
  // table and no case sees the change made for another.
  auto with = [](ProjectEffect e, auto fn) {
    fn(e);
    return e;
  };
  // A film look cuts unless told otherwise, which is why only the soft one sets the flag. A mask
  // layer and a cutting look both count towards the limit of one mask, so the mask goes with the
  // soft look but not with the cutting one.
  te::EffectLayerKind::Mask mask;
  te::EffectLayerKind::FilmLook cutting_look;
  te::EffectLayerKind::FilmLook soft_look;
  soft_look.cut = false;
  te::EffectLayerKind::Clip far;
  // Half a unit beyond the lower limit of -4, as a fixed value without keys.
  far.x = te::fixed(-4.5f);
  te::EffectLayerKind::Clip keyed;
  // Both keys sit at time 0. Each key has to come strictly after the one before, so equal times
  // are refused even though each time alone lies within 0 to 1.
  keyed.opacity.keys = {te::ValueKey{0, 0}, te::ValueKey{0, 1}};
  te::EffectLayerKind::Clip bezier;
  // A single key is enough here: its time is fine, and only the first control point's x of 1.2
  // lies outside 0 to 1.
  bezier.rotation.keys = {
      te::ValueKey{0, 0, qm_core::model::animation::easing::CubicBezier{1.2f, 0, 1, 1}}};
  te::EffectLayerKind::FilmLook high_variant;
  high_variant.variant = 4;
  te::EffectLayerKind::Fill fill;
  // Right length and a leading #, but G is not a hexadecimal digit, so a check of the length alone
  // would let it through.
  fill.color = "#12345G";

  // The name limit counts characters, not bytes. In UTF-8 é takes two bytes, so 79 n and an é make
  // 80 characters in 81 bytes and pass, while 80 n and an é make 81 characters and fail. Spaces at
  // the ends are trimmed before counting.
  const std::string eighty(80, 'n');
  // Each case starts from an effect that passes and changes one thing, so the expected error
  // points at one rule. Limits are inclusive: 3000000 µs passes for a transition and 3000001 does
  // not. A clip effect may last up to 10000000 µs, and may come without its `clip` settings.
  const std::vector<Case> cases = {
      {"transition", transition(1), std::nullopt},
      {"clip effect", clip_fx(1), std::nullopt},
      {"format 1", classic(1), std::nullopt},
      {"format 2 without layers", with(transition(1), [](auto& e) { e.stack.clear(); }),
       CoreError::out_of_range("layers", std::size_t{1}, std::size_t{128}, std::size_t{0})},
      {"format 3 without layers", with(clip_fx(1), [](auto& e) { e.stack.clear(); }),
       CoreError::out_of_range("layers", std::size_t{1}, std::size_t{128}, std::size_t{0})},
      {"format 0", with(transition(1), [](auto& e) { e.format = 0; }),
       invalid("unknown effect format 0")},
      {"format 4", with(transition(1), [](auto& e) { e.format = 4; }),
       invalid("effect format 4 is newer than this app reads (3): update Quillmont")},
      {"blank name", with(transition(1), [](auto& e) { e.name = " \t "; }),
       invalid("an effect needs a name of 1–80 characters")},
      {"80 trimmed", with(transition(1), [&](auto& e) { e.name = "  " + eighty + " "; }),
       std::nullopt},
      {"80 characters in 81 bytes",
       with(transition(1), [&](auto& e) { e.name = eighty.substr(1) + "é"; }), std::nullopt},
      {"81", with(transition(1), [&](auto& e) { e.name = eighty + "é"; }),
       invalid("an effect needs a name of 1–80 characters")},
      {"clip kind, format 2", with(clip_fx(1), [](auto& e) { e.format = 2; }),
       invalid("a clip effect is format 3 (kind: clip), and format 3 is only for clip effects")},
      {"transition, format 3", with(transition(1), [](auto& e) { e.format = 3; }),
       invalid("a clip effect is format 3 (kind: clip), and format 3 is only for clip effects")},
      {"transition 3 s", with(transition(1), [](auto& e) { e.duration = Time{3000000}; }),
       std::nullopt},
      {"transition 3 s and 1 µs", with(transition(1), [](auto& e) { e.duration = Time{3000001}; }),
       CoreError::out_of_range("duration", 100000, 3000000, 3000001)},
      {"transition too short", with(transition(1), [](auto& e) { e.duration = Time{99999}; }),
       CoreError::out_of_range("duration", 100000, 3000000, 99999)},
      {"clip effect 10 s", with(clip_fx(1), [](auto& e) { e.duration = Time{10000000}; }),
       std::nullopt},
      {"clip effect too short", with(clip_fx(1), [](auto& e) { e.duration = Time{99999}; }),
       CoreError::out_of_range("duration", 100000, 10000000, 99999)},
      {"clip effect without settings", with(clip_fx(1), [](auto& e) { e.clip.reset(); }),
       std::nullopt},
      {"clip settings broken", with(clip_fx(1), [](auto& e) { e.clip->cycle = Time{1}; }),
       CoreError::out_of_range("cycle", 100000, 10000000, 1)},
      {"clip effect with layers", with(clip_fx(1), [](auto& e) { e.layers = classic(2).layers; }),
       invalid("a clip effect keeps its layers in `stack`")},
      {"transition with settings",
       with(transition(1), [](auto& e) { e.clip = ce::ClipEffectSettings{}; }),
       invalid("`clip` settings are for clip effects (kind: clip)")},
      {"camera too close", with(transition(1), [](auto& e) { e.camera.perspective = 0.4f; }),
       invalid("camera.perspective goes from 0.5 to 10 canvas heights")},
      {"camera NaN", with(transition(1), [](auto& e) { e.camera.perspective = std::nanf(""); }),
       invalid("camera.perspective goes from 0.5 to 10 canvas heights")},
      {"format 2 with format 1 layers",
       with(transition(1), [](auto& e) { e.layers = classic(2).layers; }),
       invalid("a format 2 effect keeps its layers in `stack`")},
      {"format 2 reading this",
       with(transition(1),
            [](auto& e) {
              // The layer that reads `self` sits inside a group, and the group on top reads no
              // clip. The refusal therefore depends on the check going down into groups, not just
              // along the top of the stack.
              qm_core::model::effect_graph::EffectGraphLayer g;
              qm_core::model::effect_graph::layer_kind::Clip own;
              own.clip = te::EffectClip::self;
              qm_core::model::effect_graph::layer_kind::Group group;
              qm_core::model::effect_graph::EffectGraphLayer inner;
              inner.kind = own;
              group.layers = {inner};
              g.kind = group;
              e.stack = {g};
            }),
       invalid("a transition reads Clip A and Clip B: `this` and subject layers are for clip "
               "effects")},
      {"format 1 with a stack",
       with(classic(1),
            [](auto& e) { e.stack = {qm_core::model::effect_graph::EffectGraphLayer{}}; }),
       invalid("`stack` and `assets` are format 2: set format to 2")},
      {"format 1 without layers", with(classic(1), [](auto& e) { e.layers.clear(); }),
       CoreError::out_of_range("layers", 1, 32, 0)},
      {"format 1 with 33 layers",
       with(classic(1), [](auto& e) { e.layers.assign(33, e.layers.front()); }),
       CoreError::out_of_range("layers", 1, 32, 33)},
      {"a hidden second mask",
       with(classic(1),
            [&](auto& e) { e.layers = {layer(mask), layer(mask, true), layer(soft_look)}; }),
       std::nullopt},
      {"a mask and a cutting look",
       with(classic(1), [&](auto& e) { e.layers = {layer(mask), layer(cutting_look)}; }),
       invalid("one mask per effect: a mask layer or a film look that cuts")},
      {"x out of range", with(classic(1), [&](auto& e) { e.layers = {layer(far)}; }),
       invalid("x: values go from -4 to 4")},
      {"keys at one time", with(classic(1), [&](auto& e) { e.layers = {layer(keyed)}; }),
       invalid("opacity: keys sit at 0–1, each after the one before")},
      {"bezier x", with(classic(1), [&](auto& e) { e.layers = {layer(bezier)}; }),
       invalid("rotation: bezier x values go from 0 to 1")},
      {"look variant 4", with(classic(1), [&](auto& e) { e.layers = {layer(high_variant)}; }),
       CoreError::out_of_range("variant", 0, 3, 4)},
      {"fill colour", with(classic(1), [&](auto& e) { e.layers = {layer(fill)}; }),
       invalid("fill colour is #RRGGBB")},
  };
  // The error may be read only after a failure. On the passing side gtest evaluates the streamed
  // message only if the expectation fails. On the failing side the ASSERT leaves the test before
  // `got.error()` could be read from a success, which also skips the remaining cases.
  for (const Case& c : cases) {
    auto got = qm_core::logic::check_transition_effect(c.effect);
    if (!c.want) {
      EXPECT_TRUE(got) << c.name << ": " << got.error().message();
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error(), *c.want) << c.name << ": " << got.error().message();
    }
  }
}

// A variant is checked by applying its sets to the base effect and checking the result as an
// effect of its own. A setting that is fine as JSON can therefore still fail: 4000000 µs can be
// set, but the version it makes exceeds the transition limit, and the error is that of the check
// with the variant's name in front.
TEST(EffectCheck, VariantsAreCheckedAsTheVersionsTheyMake) {
  struct Case {
    const char* name;
    std::vector<te::EffectVariant> variants;
    std::optional<std::string> base_name;
    std::optional<CoreError> want;
  };
  // A variant with a blank name can't be named in the message, so it is reported by position,
  // counted from 1: the second entry is "variant 2". The others are reported by name. The ban on
  // changing the id also covers paths below it, such as /id/x, and a key that no field reads is
  // refused instead of being dropped.
  const std::vector<Case> cases = {
      {"two fine",
       {variant("Soft", {sets("/duration", 900000)}), variant("Hard")},
       "Plain",
       std::nullopt},
      {"eight", std::vector<te::EffectVariant>(8, variant("V")), std::nullopt,
       CoreError::out_of_range("variants", 0, 7, 8)},
      {"long base name", {}, std::string(41, 'b'), invalid("base_name: 1–40 characters")},
      {"blank base name", {}, std::string("  "), invalid("base_name: 1–40 characters")},
      {"blank variant name",
       {variant("A"), variant(" ")},
       std::nullopt,
       invalid("variant 2: a name of 1–40 characters")},
      {"65 sets",
       {variant("Many", std::vector<te::VariantSet>(65, sets("/duration", 900000)))},
       std::nullopt,
       CoreError::out_of_range("set", 0, 64, 65)},
      {"too long",
       {variant("Long", {sets("/duration", 4000000)})},
       std::nullopt,
       invalid("variant \"Long\": " +
               CoreError::out_of_range("duration", 100000, 3000000, 4000000).message())},
      {"kind",
       {variant("K", {sets("/kind", "clip")})},
       std::nullopt,
       invalid("variant \"K\": a variant can't change /kind")},
      {"below id",
       {variant("I", {sets("/id/x", 1)})},
       std::nullopt,
       invalid("variant \"I\": a variant can't change /id/x")},
      {"a key nothing reads",
       {variant("C", {sets("/camera/zoom", 2)})},
       std::nullopt,
       invalid("variant \"C\": no setting at /camera/zoom")},
      {"below nothing",
       {variant("N", {sets("/nothing/here", 2)})},
       std::nullopt,
       invalid("variant \"N\": no setting at /nothing/here")},
      {"no slash",
       {variant("S", {sets("duration", 2)})},
       std::nullopt,
       invalid("variant \"S\": no setting at duration")},
      // The writer leaves a default camera out, so there is no camera to set a member in.
      {"default camera",
       {variant("P", {sets("/camera/perspective", 2.5)})},
       std::nullopt,
       invalid("variant \"P\": no setting at /camera/perspective")},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, with its camera at the default. The case that sets the
    // perspective relies on this, because it is the default camera that leaves the path without a
    // target.
    ProjectEffect e = transition(1);
    e.variants = c.variants;
    e.base_name = c.base_name;
    auto got = qm_core::logic::check_transition_effect(e);
    if (!c.want) {
      EXPECT_TRUE(got) << c.name << ": " << got.error().message();
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error(), *c.want) << c.name << ": " << got.error().message();
    }
  }
}

TEST(EffectCheck, WithVariantAppliesItsSettings) {
  ProjectEffect e = transition(1);
  // Moves the camera off its default so that the written form contains it. Without this line the
  // second set of the variant would find no setting at /camera/perspective and the version could
  // not be made.
  e.camera.perspective = 2;
  e.variants = {variant("Slow", {sets("/duration", 1200000), sets("/camera/perspective", 3)})};
  // Number 0 is the base effect, and variants count from 1. Either way the result is one plain
  // version: its own list of variants is empty, so it can't be asked for a variant again.
  auto zero = qm_core::logic::effect_with_variant(e, 0);
  ASSERT_TRUE(zero);
  EXPECT_TRUE(zero->variants.empty());
  EXPECT_EQ(zero->duration, e.duration);
  auto one = qm_core::logic::effect_with_variant(e, 1);
  ASSERT_TRUE(one) << one.error().message();
  EXPECT_EQ(one->duration, Time{1200000});
  EXPECT_EQ(one->camera.perspective, 3.0f);
  EXPECT_TRUE(one->variants.empty());
  // With one variant the valid numbers are 0 and 1, so the upper limit in the error is the count
  // of variants, and 2 is refused rather than falling back to the base.
  EXPECT_EQ(qm_core::logic::effect_with_variant(e, 2).error(),
            CoreError::out_of_range("variant", 0, 1, 2));
}

// ---- projects ----

Clip effect_layer(int n, int effect, double start, std::uint16_t lane = 0) {
  // This layer names the effect in its content, not in the clip's own `effects` list. Removing an
  // effect treats the two differently: a layer like this one is removed with it, while a list
  // entry stays.
  Clip c = clip(n, TrackKind::Effects, start, 2, ClipKind::Effect, lane);
  LabEffectContent content;
  content.effect = eid(effect);
  c.content = mc::ClipContent{content};
  return c;
}

Clip cut_with(Clip c, int effect) {
  // The transition belongs to the clip that starts at the cut, so a cut between two clips is
  // stored only on the later one. The earlier clip needs no change when the effect goes.
  ClipTransition t;
  t.duration = secs(0.5);
  t.effect = eid(effect);
  c.transition_in = t;
  return c;
}

// Numbers for `eid`. Clips use the same small numbers through `cid`, but the two id types are
// separate, so effect 1 and clip 1 have nothing to do with each other.
enum : int { wipe = 1, glow = 2, iris = 3, unused_fx = 4 };

// Three cuts play the wipe, two layers play the glow, one cut plays the iris; clip 9 carries the
// glow in its own clip-effect list.
Project studio() {
  // Holds the glow as a list entry on an ordinary clip. Removal tests use it to tell an effect
  // layer, which goes, from a clip that merely lists the effect, which must stay unchanged.
  Clip own = with_media(clip(9, TrackKind::Broll, 0, 4, ClipKind::Broll), 1);
  ce::ClipEffect entry;
  entry.effect = eid(glow);
  own.effects = {entry};
  // The lanes are chosen for the lock tests. The glow layers sit on lanes 0 and 1 of the effects
  // track, and one of the wipe's three cuts is on the camera track, so locking one lane catches
  // only part of an effect's uses.
  Project p = project(
      {
          with_media(clip(1, TrackKind::Screen, 0, 3), 1),
          cut_with(with_media(clip(2, TrackKind::Screen, 3, 3), 1), wipe),
          cut_with(with_media(clip(3, TrackKind::Screen, 6, 3), 1), wipe),
          cut_with(with_media(clip(4, TrackKind::Screen, 9, 3), 1), iris),
          cut_with(with_media(clip(5, TrackKind::Camera, 3, 3, ClipKind::CameraVideo), 1), wipe),
          effect_layer(6, glow, 1),
          effect_layer(7, glow, 5, 1),
          own,
      },
      {media(1, MediaKind::video, 20)});
  ProjectEffect edited_iris = transition(iris, "Iris");
  // The iris already carries the edited flag. An edit that leaves its values alone then gives an
  // identical record, where the same edit on the wipe would still turn the flag on.
  edited_iris.edited = true;
  // The order matters to the tests, which reach the glow as `effects[1]` to check that a
  // replacement keeps its place, and to swap in an edited copy.
  p.effects = {transition(wipe), clip_fx(glow), edited_iris, clip_fx(unused_fx, "Unused")};
  return p;
}

// The returned reference points into the change passed in, so the list of changes has to outlive
// it. A change of another kind records a test failure, and the static empty value gives the
// function something to return a reference to.
const ch::ClipEffectChanged& effect_change(const Change& c) {
  static const ch::ClipEffectChanged none;
  const auto* e = std::get_if<ch::ClipEffectChanged>(&c);
  EXPECT_NE(e, nullptr) << "not an effect change";
  return e ? *e : none;
}

const ProjectEffect& stored(const Project& p, int n) {
  for (const auto& e : p.effects)
    if (e->id == eid(n)) return *e;
  ADD_FAILURE() << "no effect " << n;
  static const ProjectEffect none;
  return none;
}

// ---- adding ----

TEST(EffectAdd, KindDecidesWhichCommandTakesItBeforeTheCheck) {
  const Project p = studio();
  // Both effects here are wrong twice when given to the other command: wrong kind and unknown
  // format. The first two expectations get the message about the kind, the last two the one about
  // the format, which fixes the order of the two checks.
  ProjectEffect broken_transition = transition(10);
  broken_transition.format = 0;
  ProjectEffect broken_clip = clip_fx(11);
  broken_clip.format = 9;
  EXPECT_EQ(run(p, ClipEffectAdd{broken_transition}).error(),
            invalid("this is a transition: add it with transition_effect_add"));
  EXPECT_EQ(run(p, TransitionEffectAdd{broken_clip}).error(),
            invalid("this is a clip effect: add it with clip_effect_add"));
  EXPECT_EQ(run(p, TransitionEffectAdd{broken_transition}).error(),
            invalid("unknown effect format 0"));
  EXPECT_EQ(run(p, ClipEffectAdd{broken_clip}).error(),
            invalid("effect format 9 is newer than this app reads (3): update Quillmont"));
}

TEST(EffectAdd, NewSameAndReplaced) {
  const Project p = studio();
  // An effect whose id is not in the project gives one change without a `before`. Undo can tell
  // from this that the effect has to be taken out again.
  auto added = run(p, TransitionEffectAdd{transition(20, "Fresh")});
  ASSERT_TRUE(added) << refusal(added);
  ASSERT_EQ(added->size(), 1u);
  EXPECT_FALSE(effect_change(added->front()).before);
  EXPECT_EQ(**effect_change(added->front()).after, transition(20, "Fresh"));

  // Equal in every field to the stored wipe, so the command succeeds with an empty list of
  // changes: adding the same effect twice is not an error and leaves nothing to undo.
  auto same = run(p, TransitionEffectAdd{transition(wipe)});
  ASSERT_TRUE(same) << refusal(same);
  EXPECT_TRUE(same->empty());

  // The id decides that this replaces the glow; the new name plays no part. The change holds both
  // whole records, and applying it keeps the number of effects and the position in the list.
  ProjectEffect brighter = clip_fx(glow, "Glow brighter");
  brighter.edited = true;  // taken as given
  auto replaced = run(p, ClipEffectAdd{brighter});
  ASSERT_TRUE(replaced) << refusal(replaced);
  ASSERT_EQ(replaced->size(), 1u);
  EXPECT_EQ(**effect_change(replaced->front()).before, clip_fx(glow));
  EXPECT_EQ(**effect_change(replaced->front()).after, brighter);
  const Project after = applied(p, *replaced);
  ASSERT_EQ(after.effects.size(), p.effects.size());
  EXPECT_EQ(*after.effects[1], brighter);  // in place
}

// ---- editing ----

EffectEditOp set(std::string path, json value) {
  // Sets the value at a path in the written form, not in the record. A value of the wrong type is
  // therefore accepted at this step and refused only when the form is read back.
  return op::Set{std::move(path), std::move(value)};
}
EffectEditOp remove(std::string path) { return op::Remove{std::move(path)}; }

// What the record reader says of the wipe with these edits made to its written form.
CoreError reader_error(std::vector<EffectEditOp> ops) {
  // Takes the same steps as the edit command: write the effect, apply the operations, read it
  // back. The expected text then comes from the reader itself and the tests don't repeat its
  // wording. If the form reads without error, the expectation below fails and the reason is left
  // empty.
  json form = qm_core::rec::to_tree(transition(wipe));
  for (const auto& o : ops) EXPECT_TRUE(qm_core::logic::apply_effect_op(form, o));
  auto read = qm_core::rec::from_tree<ProjectEffect>(std::move(form));
  EXPECT_FALSE(read);
  return invalid(read ? std::string() : read.error().message);
}

TEST(EffectEdit, Refusals) {
  const Project p = studio();
  struct Case {
    const char* name;
    int effect;
    std::vector<EffectEditOp> ops;
    CoreError want;
  };
  // The cases also fix the order of the checks. Setting only the kind leaves the format at 2,
  // which the effect check would refuse with its own message, so getting the message about the
  // kind shows that it is compared before the check runs. The reader comes before both, as the
  // last case shows.
  const std::vector<Case> cases = {
      {"missing", 30, {}, CoreError::not_found("effect", eid(30))},
      {"257 ops", wipe, std::vector<EffectEditOp>(257, set("/name", "x")),
       CoreError::out_of_range("ops", 0, 256, 257)},
      // The third op fails; what the first two did is dropped with it.
      {"third op",
       wipe,
       {set("/name", "A"), set("/duration", 900000), remove("/nothing")},
       invalid("nothing at `/nothing`")},
      {"reader", wipe, {set("/duration", "long")}, reader_error({set("/duration", "long")})},
      {"id",
       wipe,
       {set("/id", eid(40).to_string())},
       invalid("an edit can't change the effect's id")},
      {"kind",
       wipe,
       {set("/kind", "clip")},
       invalid("an edit can't turn a transition into a clip effect or back")},
      {"kind of a clip effect",
       glow,
       {set("/kind", "transition")},
       invalid("an edit can't turn a transition into a clip effect or back")},
      {"check",
       wipe,
       {set("/duration", 5000000)},
       CoreError::out_of_range("duration", 100000, 3000000, 5000000)},
      // A broken record reports the reader before the changed id.
      {"reader before id",
       wipe,
       {set("/id", eid(40).to_string()), remove("/name")},
       reader_error({remove("/name")})},
  };
  for (const Case& c : cases) {
    auto got = run(p, TransitionEffectEdit{eid(c.effect), c.ops});
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.want) << c.name << ": " << got.error().message();
  }
}

TEST(EffectEdit, MarksTheEffectEditedAndKeepsWholeRecords) {
  const Project p = studio();
  // 256 operations run.
  std::vector<EffectEditOp> many(255, set("/name", "Wiped"));
  // 255 renames and this one make 256, the most one edit may hold. The duration is set by the last
  // operation, so finding it in the result shows that the list ran to its end.
  many.push_back(set("/duration", 800000));
  auto edited = run(p, TransitionEffectEdit{eid(wipe), many});
  ASSERT_TRUE(edited) << refusal(edited);
  ASSERT_EQ(edited->size(), 1u);
  // The expected record is the original with the two new values and the flag, which the command
  // turns on by itself. Comparing whole records also catches an edit that loses or alters another
  // field on its way through the written form.
  ProjectEffect want = transition(wipe, "Wiped");
  want.duration = Time{800000};
  want.edited = true;
  EXPECT_EQ(**effect_change(edited->front()).before, transition(wipe));
  EXPECT_EQ(**effect_change(edited->front()).after, want);

  // Nothing changed but the flag: a change the first time, none once edited.
  auto first = run(p, TransitionEffectEdit{eid(wipe), {set("/name", "Wipe")}});
  ASSERT_TRUE(first) << refusal(first);
  ASSERT_EQ(first->size(), 1u);
  EXPECT_TRUE((*effect_change(first->front()).after)->edited);
  // The iris was stored with the flag on, so setting the name it already has gives back an equal
  // record and the list of changes is empty.
  auto again = run(p, TransitionEffectEdit{eid(iris), {set("/name", "Iris")}});
  ASSERT_TRUE(again) << refusal(again);
  EXPECT_TRUE(again->empty());

  // Transition edits also reach clip effects.
  auto clip_edit = run(p, TransitionEffectEdit{eid(glow), {set("/clip/class", "light")}});
  ASSERT_TRUE(clip_edit) << refusal(clip_edit);
  ASSERT_EQ(clip_edit->size(), 1u);
  // The written key is `class`, while the field in the record is `cost_class`. Edit paths follow
  // the written form, so the C++ name would be the wrong one to use here.
  EXPECT_EQ((*effect_change(clip_edit->front()).after)->clip->cost_class, ce::CostClass::light);
}

TEST(ClipEffectEdit, OnlyClipEffects) {
  const Project p = studio();
  // The empty list of operations would change nothing, yet the command still refuses: the kind of
  // the effect is settled before it matters what the edit does.
  EXPECT_EQ(run(p, ClipEffectEdit{eid(wipe), {}}).error(),
            invalid("this is a transition: use the transition_effect commands"));
  EXPECT_EQ(run(p, ClipEffectEdit{eid(30), {}}).error(), CoreError::not_found("effect", eid(30)));
  EXPECT_EQ(
      run(p, ClipEffectEdit{eid(glow), std::vector<EffectEditOp>(257, set("/name", "x"))}).error(),
      CoreError::out_of_range("ops", 0, 256, 257));

  // An already edited clip effect, edited back to itself: nothing to do.
  Project edited = p;
  // The stored copy needs the flag already on. Otherwise the edits below would turn it on and
  // count as a change, even with every other value the same.
  ProjectEffect glow_edited = clip_fx(glow);
  glow_edited.edited = true;
  edited.effects[1] = glow_edited;
  for (const auto& ops : {std::vector<EffectEditOp>{},
                          std::vector<EffectEditOp>{set("/name", "Other"), set("/name", "Glow")}}) {
    // The command compares the finished record with the stored one and doesn't count operations.
    // Renaming to "Other" and back to "Glow" ends where it began, just like the empty list.
    auto got = run(edited, ClipEffectEdit{eid(glow), ops});
    ASSERT_TRUE(got) << refusal(got);
    EXPECT_TRUE(got->empty());
  }
  auto renamed = run(p, ClipEffectEdit{eid(glow), {set("/name", "Bloom")}});
  ASSERT_TRUE(renamed) << refusal(renamed);
  ASSERT_EQ(renamed->size(), 1u);
  EXPECT_EQ((*effect_change(renamed->front()).after)->name, "Bloom");
}

// ---- removing ----

TEST(EffectRemove, CutsBecomePlainAndLayersGo) {
  const Project p = studio();
  // Four changes: one for each of the three clips whose cut plays the wipe, and one for the
  // effect. The iris cut on clip 4 is not touched.
  auto cuts = run(p, TransitionEffectRemove{eid(wipe)});
  ASSERT_TRUE(cuts) << refusal(cuts);
  // The clips in stored order, then the effect.
  ASSERT_EQ(cuts->size(), 4u);
  std::vector<ClipId> cleared;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& c = changed((*cuts)[i]);
    cleared.push_back(c.after.id);
    EXPECT_FALSE(c.after.transition_in);
    // Puts the old transition back into the new clip. If the result equals the clip before the
    // change, the transition was the only thing altered, without listing every other field.
    Clip back = c.after;
    back.transition_in = c.before.transition_in;
    EXPECT_TRUE(back == c.before) << "only the transition changes";
  }
  // The expected order is read from the project instead of being written as 2, 3, 5, so the test
  // holds for whatever order `project` stores its clips in.
  std::vector<ClipId> in_order;
  for (const Clip& c : p.timeline.clips)
    if (c.transition_in && c.transition_in->effect == eid(wipe)) in_order.push_back(c.id);
  EXPECT_EQ(cleared, in_order);
  EXPECT_EQ(**effect_change(cuts->back()).before, transition(wipe));
  EXPECT_FALSE(effect_change(cuts->back()).after);

  // Here the clips themselves go: layers 6 and 7 are removed and the effect follows, three changes
  // in all. Clip 9 gives no change, although its own list names the same effect.
  auto layers = run(p, ClipEffectRemove{eid(glow)});
  ASSERT_TRUE(layers) << refusal(layers);
  ASSERT_EQ(layers->size(), 3u);
  EXPECT_EQ(std::get<ch::ClipRemoved>((*layers)[0]).clip.id, cid(6));
  EXPECT_EQ(std::get<ch::ClipRemoved>((*layers)[1]).clip.id, cid(7));
  const Project after = applied(p, *layers);
  EXPECT_EQ(find(after, cid(9)).effects, find(p, cid(9)).effects);  // its own list stays
  EXPECT_EQ(after.effects.size(), p.effects.size() - 1);

  // No cut or layer uses this effect, so the removal is a single change with no `after`.
  auto alone = run(p, ClipEffectRemove{eid(unused_fx)});
  ASSERT_TRUE(alone) << refusal(alone);
  ASSERT_EQ(alone->size(), 1u);
  EXPECT_FALSE(effect_change(alone->front()).after);
}

TEST(EffectRemove, Refusals) {
  // Only layer 7 is on the locked lane; layer 6 is free to go. The command still refuses as a
  // whole, so an effect is never removed while some of its layers remain.
  Project locked = studio();
  lock(locked, TrackKind::Effects, 1);
  Project camera_locked = studio();
  lock(camera_locked, TrackKind::Camera, 0);
  const Project p = studio();
  EXPECT_EQ(run(locked, ClipEffectRemove{eid(glow)}).error(),
            CoreError::lane_locked(TrackKind::Effects, 1));
  EXPECT_EQ(run(camera_locked, TransitionEffectRemove{eid(wipe)}).error(),
            CoreError::lane_locked(TrackKind::Camera, 0));
  EXPECT_TRUE(run(camera_locked, TransitionEffectRemove{eid(iris)}));  // no clip there plays it
  EXPECT_EQ(run(p, TransitionEffectRemove{eid(30)}).error(),
            CoreError::not_found("effect", eid(30)));
  EXPECT_EQ(run(p, ClipEffectRemove{eid(30)}).error(), CoreError::not_found("effect", eid(30)));
  EXPECT_EQ(run(p, ClipEffectRemove{eid(wipe)}).error(),
            invalid("this is a transition: use the transition_effect commands"));
}

// ---- retouch ----

using qm_core::commands::clip::clip_effects::set_retouch;

// `set_retouch` is handed the definition by pointer, so these tests supply this one and give the
// same result whether or not the build has its own.
ProjectEffect retouch_fx() {
  ProjectEffect e = clip_fx(50, "Retouch");
  e.clip->cost_class = ce::CostClass::light;
  return e;
}

// An empty tone or eyes means "not given", which differs from 0: an existing entry then keeps the
// value it has. Strength has no such state and is part of each call.
ClipSetRetouch retouch(std::vector<int> clips, float strength, std::optional<float> tone = {},
                       std::optional<float> eyes = {}) {
  ClipSetRetouch a;
  for (int n : clips) a.clip_ids.push_back(cid(n));
  a.strength = strength;
  a.tone = tone;
  a.eyes = eyes;
  return a;
}

// One clip for each way the command can go: a camera video and an image, which both take the
// effect, and a title, which is refused.
Project faces() {
  return project({with_media(clip(1, TrackKind::Camera, 0, 4, ClipKind::CameraVideo), 1),
                  with_media(clip(2, TrackKind::Images, 0, 4, ClipKind::Image), 2), title(3, 0, 2)},
                 {media(1, MediaKind::video, 10), media(2, MediaKind::image, std::nullopt)});
}

// Controls are compared as a list, so the order strength, tone, eyes is part of the expectation as
// well as the names and values.
std::vector<ControlSetting> controls(float strength, float tone, float eyes) {
  return {{"strength", strength, {}}, {"tone", tone, {}}, {"eyes", eyes, {}}};
}

TEST(Retouch, Refusals) {
  const Project p = faces();
  const ProjectEffect fx = retouch_fx();
  // NaN compares false with both limits, so a test for "below 0 or above 1" alone would let it
  // pass. This case requires that it is refused like any other value out of range.
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    ClipSetRetouch args;
    CoreError want;
  };
  const std::string range = "strength, tone and eyes must be 0–1";
  // In the last two cases clip 1 is fine and the second clip is not. One unsuitable or missing
  // clip refuses the whole call, so no clip is changed halfway.
  const std::vector<Case> cases = {
      {"no clips", retouch({}, 0.5f), invalid("give at least one clip")},
      {"below 0", retouch({1}, -0.1f), invalid(range)},
      {"NaN", retouch({1}, nan), invalid(range)},
      {"tone", retouch({1}, 0.5f, 1.5f), invalid(range)},
      {"eyes", retouch({1}, 0.5f, 0.5f, -1), invalid(range)},
      {"text clip", retouch({1, 3}, 0.5f), invalid("Retouch goes on a video")},
      {"missing clip", retouch({1, 8}, 0.5f), CoreError::not_found("clip", cid(8))},
  };
  for (const Case& c : cases) EXPECT_EQ(set_retouch(p, c.args, &fx).error(), c.want) << c.name;
  // A null definition is how a build without the effect looks to this function. The arguments are
  // valid here, so nothing else could cause the refusal.
  EXPECT_EQ(set_retouch(p, retouch({1}, 0.5f), nullptr).error(),
            invalid("Retouch isn't in this build"));
}

TEST(Retouch, FirstOnAddsTheEffectAndTheEntry) {
  const Project p = faces();
  const ProjectEffect fx = retouch_fx();
  auto on = set_retouch(p, retouch({1, 2}, 0.5f), &fx);
  ASSERT_TRUE(on) << refusal(on);
  // The effect comes first and the two clips after it, so when the changes are applied in order
  // the definition is in the project before any entry names it.
  ASSERT_EQ(on->size(), 3u);
  EXPECT_FALSE(effect_change((*on)[0]).before);
  EXPECT_EQ(**effect_change((*on)[0]).after, fx);
  for (std::size_t i : {1u, 2u}) {
    const auto& c = changed((*on)[i]);
    ASSERT_EQ(c.after.effects.size(), 1u);
    const ce::ClipEffect& entry = c.after.effects.front();
    EXPECT_EQ(entry.effect, fx.id);
    // Only strength was given. The new entry still stores all three controls, here 0.5, 0.5 and 0,
    // so later calls have a value to keep for each.
    EXPECT_EQ(entry.controls, controls(0.5f, 0.5f, 0));
    EXPECT_EQ(entry.span, ce::EffectSpan::Whole);
    EXPECT_EQ(entry.amount, 1.0f);
    EXPECT_EQ(entry.variant, 0);
    EXPECT_FALSE(entry.length);
    EXPECT_FALSE(entry.at);
  }

  // A second call keeps tone and eyes; the effect is already in the project.
  const Project first = applied(p, *on);
  // Clip 1 goes from 0.5, 0.5, 0 to 0.8, 0.5, 0.3: the two given values replace the old ones and
  // tone stays. There is one change only, as the definition isn't added a second time.
  auto tuned = set_retouch(first, retouch({1}, 0.8f, std::nullopt, 0.3f), &fx);
  ASSERT_TRUE(tuned) << refusal(tuned);
  ASSERT_EQ(tuned->size(), 1u);
  EXPECT_EQ(changed(tuned->front()).after.effects.front().controls, controls(0.8f, 0.5f, 0.3f));
  const Project second = applied(first, *tuned);
  // Starts from the project that holds 0.8, 0.5, 0.3, so eyes at 0.3 can only come from the stored
  // entry. It shows that a value set by hand survives, not just a default.
  auto only_strength = set_retouch(second, retouch({1}, 0.2f), &fx);
  ASSERT_TRUE(only_strength) << refusal(only_strength);
  EXPECT_EQ(changed(only_strength->front()).after.effects.front().controls,
            controls(0.2f, 0.5f, 0.3f));

  // The same values again: nothing for that clip.
  auto same = set_retouch(second, retouch({1}, 0.8f), &fx);
  ASSERT_TRUE(same) << refusal(same);
  EXPECT_TRUE(same->empty());
}

TEST(Retouch, StrengthZeroTakesEveryEntryOff) {
  const Project p = faces();
  const ProjectEffect fx = retouch_fx();
  // Off on clips without it: nothing at all, and the effect is not added.
  for (float off : {0.0f, -0.0f}) {
    // Negative zero equals zero in a floating-point comparison, so both values mean off, and
    // neither falls foul of the lower limit of the range.
    auto none = set_retouch(p, retouch({1, 2}, off), &fx);
    ASSERT_TRUE(none) << refusal(none);
    EXPECT_TRUE(none->empty());
  }
  Project twice = applied(p, *set_retouch(p, retouch({1}, 0.5f), &fx));
  for (Clip& c : twice.timeline.clips)
    if (c.id == cid(1)) {
      // Makes the list of clip 1 retouch, glow, retouch. The same effect appears twice with
      // another one between, so taking off only the first or last entry would not be enough.
      ce::ClipEffect other;
      other.effect = eid(glow);
      c.effects.push_back(other);
      c.effects.push_back(c.effects.front());
    }
  auto off = set_retouch(twice, retouch({1}, -0.0f), &fx);
  ASSERT_TRUE(off) << refusal(off);
  // Both entries leave in a single change of the clip. There is no change for the definition:
  // switching retouch off on a clip leaves the effect in the project.
  ASSERT_EQ(off->size(), 1u);
  const auto& after = changed(off->front()).after.effects;
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after.front().effect, eid(glow));
}

// ---- as commands ----

TEST(EffectCommands, ThroughTheCommandCallFromJson) {
  const Project p = studio();
  // The id is spliced in between two raw strings, with its quotes in the pieces around it. An edit
  // names a stored effect by id, unlike the add command below, which carries the whole record.
  const CommandCall edit = qm_test::read_same<CommandCall>(
      R"({"command":"transition_effect_edit","args":{"effect":")" + eid(wipe).to_string() +
      R"(","ops":[{"op":"set","path":"/name","value":"Swipe"},{"op":"set","path":"/duration","value":700000}]}})");
  EXPECT_EQ(edit.label(), "Edit transition effect");
  auto got = edit.apply(p);
  ASSERT_TRUE(got) << refusal(got);
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*effect_change(got->front()).after)->name, "Swipe");
  EXPECT_EQ((*effect_change(got->front()).after)->duration, Time{700000});

  // The effect is written by the record writer and goes in without quotes, as a JSON object.
  // Comparing the added record with a fresh `clip_fx` then covers writing and reading together.
  const std::string fx = qm_core::rec::to_text(clip_fx(60, "Pulse"));
  const CommandCall add = qm_test::read_same<CommandCall>(
      R"({"command":"clip_effect_add","args":{"effect":)" + fx + "}}");
  auto added = add.apply(p);
  ASSERT_TRUE(added) << refusal(added);
  ASSERT_EQ(added->size(), 1u);
  EXPECT_EQ(**effect_change(added->front()).after, clip_fx(60, "Pulse"));

  // The command takes the program's own Retouch definition, when this build has one.
  const CommandCall touch =
      qm_test::read_same<CommandCall>(R"({"command":"clip_set_retouch","args":{"clip_ids":[")" +
                                      cid(1).to_string() + R"("],"strength":0.5}})");
  EXPECT_EQ(touch.label(), "Retouch");
  // The lookup gives null when the build has no such definition. Both outcomes are valid, so the
  // test follows the build it runs in and checks the refusal or the entry.
  const ProjectEffect* builtin = qm_core::logic::clip_effect::builtin("retouch");
  auto touched = touch.apply(p);
  if (!builtin) {
    EXPECT_EQ(refusal(touched), "Retouch isn't in this build");
  } else {
    ASSERT_TRUE(touched) << refusal(touched);
    // Uses the last change, since a definition that is new to the project is added before the
    // clip. The last entry of the clip's list then has to name the built-in effect.
    EXPECT_EQ(changed(touched->back()).after.effects.back().effect, builtin->id);
  }
}

// ---- apply, undo, redo ----

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

const std::vector<Row>& rows() {
  // Each row gives a name, a function that makes the project and one that makes the edits. The
  // table is built on the first call and shared from then on, while each call of a row's functions
  // makes fresh values.
  static const std::vector<Row> rows = {
      {"transition_effect_added", studio,
       [] { return std::vector{command(TransitionEffectAdd{transition(20, "Fresh")})}; }},
      {"clip_effect_replaced", studio,
       [] { return std::vector{command(ClipEffectAdd{clip_fx(glow, "Glow 2")})}; }},
      {"transition_effect_edited", studio,
       [] {
         // The wipe's camera is at its default and so missing from the written form, which means
         // this set has to create it. A variant's set of the same path is refused for that reason.
         return std::vector{command(TransitionEffectEdit{
             eid(wipe), {set("/name", "Swipe"), set("/camera/perspective", 2.5)}})};
       }},
      {"clip_effect_edited", studio,
       [] { return std::vector{command(ClipEffectEdit{eid(glow), {set("/duration", 2000000)}})}; }},
      {"transition_effect_removed", studio,
       [] { return std::vector{command(TransitionEffectRemove{eid(wipe)})}; }},
      {"clip_effect_removed", studio,
       [] { return std::vector{command(ClipEffectRemove{eid(glow)})}; }},
      {"retouch_on", faces,
       [] {
         // Wraps `set_retouch` directly instead of using the command, which takes its definition
         // from the build. The definition is local to the lambda and ends with it, so the returned
         // changes must hold their own copy and not the pointer.
         return std::vector{qm_core::edit::EditCall{"Retouch", [](const Project& p) {
                                                      const ProjectEffect fx = retouch_fx();
                                                      return set_retouch(
                                                          p, retouch({1, 2}, 0.5f, 0.7f), &fx);
                                                    }}};
       }},
  };
  return rows;
}

// Takes the function `rows` itself. An edit added to the table is covered here without writing
// another test.
QM_ROUND_TRIP_ROWS(EffectDefs, rows);

}  // namespace commands_effect_defs_test
