// Clip effects, effect clips, effect transitions and privacy finds in the frame's draw list:
// where their passes and shapes go, which pictures they take, and what is left plain.

#include <gtest/gtest.h>

#include <functional>

#include "effects/effect_fixture.hpp"
#include "qm/engine/scene/transition_scene.hpp"
#include "scene/clip_effects.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace qm_engine::scene::testing;
namespace fx = qm_engine::effects::testing;
namespace te = qm_core::model::transition_effect;
namespace eg = qm_core::model::effect_graph;
using draw_list::EffectInput;
using draw_list::SceneKind;
// The frame size goes into the expected numbers below: a box at a quarter of the frame starts at
// pixel 160 across and 90 down, so changing W or H means working those values out again.
constexpr std::uint32_t W = 640, H = 360;

// The duration is written over whatever the fixture's effect came with. It decides the run of an
// intro or outro span; an effect over the whole clip runs for the clip's own length instead, which
// is why a 2 s definition on a 4 s clip stands at progress 0.25 after 1 s.
te::TransitionEffect definition(std::vector<eg::EffectGraphLayer> stack, Time duration = ms(2000)) {
  te::TransitionEffect e = *fx::clip_effect(std::move(stack));
  e.duration = duration;
  return e;
}

// The entry holds the definition's id and not the definition, so the definition has to be in the
// project's effects before a scene is built. Everything else keeps its default, and tests change
// single fields on the returned copy.
qm_core::model::clip_effect::ClipEffect on(const te::TransitionEffect& e) {
  qm_core::model::clip_effect::ClipEffect c;
  c.effect = e.id;
  return c;
}

// Both clips run from 0 to 4 s, so at the usual test time of 1 s an effect over a whole clip is a
// quarter through. Clip 0 and the first media belong to the recording, clip 1 and the last media
// to the b-roll; tests rely on these positions. The media paths are plain names, since a scene
// only lists what to read and decodes nothing here.
struct Fixture {
  Project p = qm_core::model::project::new_project("fx");
  std::size_t broll = 0;
  // A screen recording (the framed video) under a b-roll clip (a video layer).
  Fixture() {
    const auto screen = add_media(p, "/nowhere/s.mkv", W, H, ms(10000));
    const auto m = add_media(p, "/nowhere/b.mkv", W, H, ms(10000));
    add_video(p, screen, clip::TrackKind::Screen, 0, ms(0), ms(4000));
    add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(4000));
    broll = p.timeline.clips.size() - 1;
  }
  // Looked up by index on each call, so it still finds the b-roll after a test has pushed an
  // effect clip or a shape behind it.
  clip::Clip& clip() { return p.timeline.clips[broll]; }
  // Gives back the definition held by the list's element and not the element itself. Tests keep
  // such references while adding further effects, so the definition must stay where it is when the
  // list grows.
  const te::TransitionEffect& add(te::TransitionEffect e) {
    p.effects.push_back(std::move(e));
    return *p.effects.back();
  }
};

// Finds the nth step of a kind in drawing order, counting from 0. The count goes down only on a
// match, because && skips its right side for other kinds. A missing kind gives the largest size_t,
// and adding 1 to that wraps to 0, so a test that expects "right after" should first know that the
// step exists.
std::size_t position_of(const FrameScene& f, SceneKind kind, std::size_t nth = 0) {
  for (std::size_t i = 0; i < f.scene.order.size(); ++i)
    if (f.scene.order[i] == std::uint8_t(kind) && nth-- == 0) return i;
  return std::size_t(-1);
}

TEST(ClipEffectsScene, AClipEffectTakesTheClipsPictureRightAfterItsStep) {
  Fixture fx_;
  auto entry = on(fx_.add(definition({fx::picture({eg::filter::Blur{}})})));
  // An amount other than the default shows that the entry's strength reaches the pass, where it
  // arrives as the opacity.
  entry.amount = 0.6f;
  fx_.clip().effects = {entry};
  const FrameScene f = transitions::scene_at(fx_.p, ms(1000), W, H);
  ASSERT_EQ(f.scene.effect_layers.size(), 1u);
  const auto video = position_of(f, SceneKind::Video);
  // Without this check a missing video step would make the next line look for the effect at
  // position 0.
  ASSERT_NE(video, std::size_t(-1));
  EXPECT_EQ(position_of(f, SceneKind::EffectLayer), video + 1);
  // lane_owners runs parallel to the drawing order, so putting in an effect step has to add an
  // owner at the same place or later steps would be matched with the wrong one.
  EXPECT_EQ(f.lane_owners.size(), f.scene.order.size());
  const auto& e = f.scene.effect_layers[0];
  EXPECT_EQ(e.a, (EffectInput{EffectInput::Tag::Video, 0}));
  EXPECT_EQ(e.b.tag, EffectInput::Tag::None);
  // Progress is a share of the run, 1 s of 4 s, while seconds below counts real time from the
  // start of the same run.
  EXPECT_FLOAT_EQ(e.progress, 0.25f);
  EXPECT_FLOAT_EQ(e.seconds, 1.0f);
  EXPECT_FLOAT_EQ(e.opacity, 0.6f);
  EXPECT_TRUE(f.effects_not_drawn.empty());
}

TEST(ClipEffectsScene, SpansPlaceTheEffectOnPartOfTheClip) {
  using Span = qm_core::model::clip_effect::EffectSpan;
  // Each pair of times lies on both sides of one edge. With a 0.8 s effect on the 4 s clip, the
  // intro covers 0 to 0.8 s and the outro 3.2 to 4 s. The Length span asks for 3.5 to 4.5 s, which
  // runs past the clip's end, so it moves back to start at 3 s and keeps its full second; cutting
  // it short would leave 3.1 s without an effect.
  const struct {
    Span span;
    std::optional<Time> at, length;
    std::int64_t t_ms;
    bool active;
  } cases[] = {
      {Span::Outro, {}, {}, 3300, true},          // the last 0.8 s of a 4 s clip
      {Span::Outro, {}, {}, 3100, false},
      {Span::Intro, {}, {}, 700, true},
      {Span::Intro, {}, {}, 900, false},
      {Span::Length, ms(3500), ms(1000), 3100, true},  // held inside the clip: [3 s, 4 s)
      {Span::Length, ms(3500), ms(1000), 2900, false},
  };
  for (const auto& c : cases) {
    // A new project for each case keeps the definition and entry of one case from showing up in
    // the next.
    Fixture fx_;
    auto entry = on(fx_.add(definition({fx::picture()}, ms(800))));
    entry.span = c.span;
    entry.at = c.at;
    entry.length = c.length;
    fx_.clip().effects = {entry};
    EXPECT_EQ(transitions::scene_at(fx_.p, ms(c.t_ms), W, H).scene.effect_layers.size(),
              c.active ? 1u : 0u)
        << int(c.span) << " at " << c.t_ms;
  }
}

// A picture with several effects still gets one pass in the drawing order. The first entry becomes
// that pass, and the later ones are listed as sources that feed it, in the order in which the clip
// names them.
TEST(ClipEffectsScene, FurtherEffectsOnOnePictureFeedTheFirstPass) {
  Fixture fx_;
  const auto& a = fx_.add(definition({fx::picture()}));
  const auto& b = fx_.add(definition({fx::picture({eg::filter::Grain{}})}));
  const auto& c = fx_.add(definition({fx::picture({eg::filter::Pixelate{}})}));
  fx_.clip().effects = {on(a), on(b), on(c)};
  const FrameScene f = transitions::scene_at(fx_.p, ms(1000), W, H);
  ASSERT_EQ(f.scene.effect_layers.size(), 1u);
  EXPECT_EQ(f.scene.effect_layers[0].effect->id, a.id);
  ASSERT_EQ(f.scene.effect_sources.size(), 2u);
  EXPECT_EQ(f.scene.effect_sources[0].effect.effect->id, b.id);
  EXPECT_EQ(f.scene.effect_sources[1].effect.effect->id, c.id);
  // Both sources carry the same attach and side, so only their place in the list tells b from c,
  // and that order has to be kept.
  for (const auto& s : f.scene.effect_sources) {
    EXPECT_EQ(s.attach, 0u);
    EXPECT_EQ(s.side, 0);
  }
}

// Each case changes a project whose plain frame was built just before and expects the same drawing
// order back. Cases differ in whether the frame also reports the effect: one that is switched off,
// too faint or of the wrong kind goes silently, while one that was meant to draw but can't is
// named with its reason.
TEST(ClipEffectsScene, WhatIsNotDrawnLeavesTheClipPlain) {
  struct Case {
    const char* what;
    std::function<void(Fixture&)> set;
    // Without a value the frame must report nothing; with one it must report exactly this reason,
    // for the b-roll clip.
    std::optional<std::string> note;
  };
  const Case cases[] = {
      {"a transition definition draws nothing",
       [](Fixture& f) {
         auto d = definition({fx::picture()});
         // The kind is changed before the definition is added, because add hands the project its
         // own copy to work from.
         d.kind = qm_core::model::clip_effect::EffectKind::transition;
         f.clip().effects = {on(f.add(d))};
       },
       std::nullopt},
      {"an effect switched off",
       [](Fixture& f) {
         auto e = on(f.add(definition({fx::picture()})));
         e.off = true;
         f.clip().effects = {e};
       },
       std::nullopt},
      {"the clip's effects off",
       [](Fixture& f) {
         f.clip().effects = {on(f.add(definition({fx::picture()})))};
         f.clip().effects_off = true;
       },
       std::nullopt},
      {"an effect too faint to see",
       [](Fixture& f) {
         auto e = on(f.add(definition({fx::picture()})));
         // At full contrast this moves an 8-bit channel by 255 x 0.0005, about 0.13 of a level,
         // which rounds away.
         e.amount = 0.0005f;
         f.clip().effects = {e};
       },
       std::nullopt},
      // Drawn, a stack without layers would put nothing where the clip's picture was.
      {"an effect without layers",
       [](Fixture& f) { f.clip().effects = {on(f.add(definition({})))}; }, "it has no layers"},
  };
  for (const auto& c : cases) {
    Fixture f;
    const FrameScene plain = transitions::scene_at(f.p, ms(1000), W, H);
    c.set(f);
    const FrameScene got = transitions::scene_at(f.p, ms(1000), W, H);
    EXPECT_TRUE(got.scene.effect_layers.empty()) << c.what;
    // Comparing the whole order also catches a step left behind with no pass to go with it, which
    // the empty effect_layers alone would not show.
    EXPECT_EQ(got.scene.order, plain.scene.order) << c.what;
    if (c.note) {
      ASSERT_EQ(got.effects_not_drawn.size(), 1u) << c.what;
      EXPECT_EQ(got.effects_not_drawn[0].reason, *c.note);
      EXPECT_EQ(got.effects_not_drawn[0].clip, f.clip().id);
    } else {
      EXPECT_TRUE(got.effects_not_drawn.empty()) << c.what;
    }
  }
}

// An effect clip aimed at no clip goes into the order where it stands, reading the frame drawn so
// far and taking no picture; one whose effect has no layers adds nothing and is named.
TEST(ClipEffectsScene, AnEffectClipOverEverythingBelowReadsTheFrameWhereItStands) {
  Fixture f;
  const auto& d = f.add(definition({fx::picture()}));
  const auto& empty = f.add(definition({}));
  add_shape(f.p, "#FF0000", 0, ms(0), ms(4000));  // above the effect clip
  // The clip runs from 0.5 to 2.5 s, so at 1 s it is 0.5 s into a 2 s run, progress 0.25. Its
  // content is given no target below, and that is what makes it work on everything under it.
  auto layer =
      clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(500), ms(2000));
  clip::LabEffectContent lab;
  lab.effect = d.id;
  layer.content = clip::ClipContent{lab};
  f.p.timeline.clips.push_back(layer);
  // The stack is listed from the bottom up: the effect lane stands over both videos and under the
  // shape, so the shape is drawn after the pass and stays out of the effect.
  f.p.timeline.stack = {{clip::TrackKind::Screen, 0},
                        {clip::TrackKind::Broll, 0},
                        {clip::TrackKind::Effects, 0},
                        {clip::TrackKind::Shapes, 0}};
  const FrameScene got = transitions::scene_at(f.p, ms(1000), W, H);
  ASSERT_EQ(got.scene.effect_layers.size(), 1u);
  const auto& pass = got.scene.effect_layers[0];
  // The frame drawn so far takes the place of a picture, so the a input stays at its default. Only
  // the position of the step decides what the effect covers.
  EXPECT_EQ(pass.reads_frame, 1u);
  EXPECT_EQ(pass.a, EffectInput{});
  EXPECT_FLOAT_EQ(pass.progress, 0.25f);
  EXPECT_FLOAT_EQ(pass.seconds, 0.5f);
  const std::size_t at = position_of(got, SceneKind::EffectLayer);
  EXPECT_GT(at, position_of(got, SceneKind::Video)) << "over the b-roll";
  EXPECT_LT(at, position_of(got, SceneKind::Quad)) << "under the shape";
  EXPECT_TRUE(got.effects_not_drawn.empty());

  // The same clip now points at the definition without layers, so the two frames differ in the
  // effect alone.
  lab.effect = empty.id;
  f.p.timeline.clips.back().content = clip::ClipContent{lab};
  const FrameScene none = transitions::scene_at(f.p, ms(1000), W, H);
  EXPECT_TRUE(none.scene.effect_layers.empty());
  ASSERT_EQ(none.effects_not_drawn.size(), 1u);
  EXPECT_EQ(none.effects_not_drawn[0].reason, "it has no layers");
  EXPECT_EQ(none.effects_not_drawn[0].clip, f.p.timeline.clips.back().id);

  // A subject layer (here inside a group) has no one clip to cut out over everything below: the
  // rest of the effect draws and the frame says so.
  eg::LayerKind::Group held;
  // The subject layer sits one level down in a group, so the search for such layers has to go into
  // groups and not only over the top of the stack.
  held.layers = {fx::layer("cut", eg::LayerKind::Subject{})};
  const auto& with_subject = f.add(definition({fx::picture(), fx::layer("held", held)}));
  lab.effect = with_subject.id;
  f.p.timeline.clips.back().content = clip::ClipContent{lab};
  const FrameScene cut = transitions::scene_at(f.p, ms(1000), W, H);
  // A layer that can't be served is listed in shader_errors and the pass stays; effects_not_drawn
  // is for effects that are left out whole. Here the clip named is the effect clip itself, since
  // no other clip is its target.
  EXPECT_EQ(cut.scene.effect_layers.size(), 1u);
  ASSERT_EQ(cut.shader_errors.size(), 1u);
  EXPECT_EQ(cut.shader_errors[0].clip, f.p.timeline.clips.back().id);
  EXPECT_EQ(cut.shader_errors[0].effect, with_subject.id);
  EXPECT_EQ(cut.shader_errors[0].reason, kNoSubjectOverEverything);
  EXPECT_TRUE(got.shader_errors.empty());
}

// Media, subject and clip-at-another-moment layers read pictures of their own: videos of the
// frame without a step, each named by its layer's id, set up from the layer's own numbers.
TEST(ClipEffectsScene, LayersWithPicturesOfTheirOwnGetVideosWithoutSteps) {
  using Fit = eg::MediaFit;
  // offset is in seconds of the asset's footage, while from is a share of the effect's run: 0.1 of
  // 4 s starts the layer at 0.4 s.
  auto media_layer = [](float offset, float speed, bool loop, Fit fit, float from = 0) {
    eg::LayerKind::Media m;
    m.asset = "plate";
    m.offset = offset;
    m.speed = speed;
    m.loop = loop;
    m.fit = fit;
    auto l = fx::layer("m", m);
    l.from = from;
    return l;
  };
  // The id has to equal the one media_layer names, since that is how a layer finds its asset. The
  // case with no assets leaves the layer pointing at nothing.
  auto plate = [](eg::AssetKind kind, std::uint32_t w, std::uint32_t h) {
    eg::EffectAsset a;
    a.id = "plate";
    a.kind = kind;
    a.file = "/fx/plate";
    a.duration = ms(3000);
    a.size = std::pair{w, h};
    return a;
  };
  // This offset is in microseconds of clip time, and hold is a share of the run that pins the
  // moment: 0.5 of 4 s always reads 2 s. With neither set the layer is the live picture, which the
  // pass has already.
  auto clip_at = [](std::int64_t offset, std::optional<float> hold) {
    eg::LayerKind::Clip c;
    c.time.offset = offset;
    c.time.hold = hold;
    return fx::layer("m", c);
  };
  struct Case {
    const char* what;
    eg::EffectGraphLayer layer;
    std::vector<eg::EffectAsset> assets;
    std::optional<std::string> path;   // none: the layer reads no picture
    // The source time is offset plus time since the layer's start times speed. At 1 s that gives
    // 0.5 + 1 x 2 = 2.5 s; at speed 4 it gives 4 s, which a loop wraps to 1 s in the 3 s plate and
    // a plain video holds at 3 s. A layer that starts at 0.4 s is 0.6 s in.
    std::int64_t source_us = 0;
    // Both are shares, frame of the output and view of the source. Contained, a 320 x 360 plate
    // fills the height and half the 640 px width, so the frame is 0.5 wide. Covering, a 1280 x 360
    // plate shows only its middle 640 px: the view starts at 0.25 and is 0.5 wide.
    draw_list::Vec4 frame{0, 0, 1, 1}, view{0, 0, 1, 1};
  };
  // At 1 s into a 4 s clip (progress 0.25) on a 640 x 360 frame; the plate is 3 s long.
  const Case cases[] = {
      {"a video from its offset at its speed, fitted inside",
       media_layer(0.5f, 2, false, Fit::contain),
       {plate(eg::AssetKind::video, 320, 360)},
       "/fx/plate",
       2500000,
       {0, 0, 0.5f, 1}},
      {"a looping video goes round",
       media_layer(0, 4, true, Fit::stretch),
       {plate(eg::AssetKind::video, 320, 360)},
       "/fx/plate",
       1000000},
      {"a video that does not loop holds its end",
       media_layer(0, 4, false, Fit::stretch),
       {plate(eg::AssetKind::video, 320, 360)},
       "/fx/plate",
       3000000},
      {"a picture covering the frame",
       media_layer(0.5f, 2, false, Fit::cover),
       {plate(eg::AssetKind::image, 1280, 360)},
       "/fx/plate",
       0,
       {0, 0, 1, 1},
       {0.25f, 0, 0.5f, 1}},
      // From a tenth of the 4 s run on: 0.6 s into its footage at 1 s.
      {"a video counts from the layer's own start",
       media_layer(0, 1, false, Fit::stretch, 0.1f),
       {plate(eg::AssetKind::video, 320, 360)},
       "/fx/plate",
       600000},
      {"a layer not showing yet reads nothing",
       media_layer(0, 1, false, Fit::cover, 0.5f),
       {plate(eg::AssetKind::video, 320, 360)},
       std::nullopt},
      {"an asset the effect does not have", media_layer(0, 1, false, Fit::cover), {}, std::nullopt},
      {"the clip half a second ago", clip_at(-500000, std::nullopt), {}, "/nowhere/b.mkv", 500000},
      {"the clip held half way through the run", clip_at(0, 0.5f), {}, "/nowhere/b.mkv", 2000000},
      {"the live clip is the effect's own input", clip_at(0, std::nullopt), {}, std::nullopt},
  };
  for (const auto& c : cases) {
    Fixture fx_;
    auto d = definition({fx::picture(), c.layer});
    d.assets = c.assets;
    fx_.clip().effects = {on(fx_.add(d))};
    // Built from a project of its own without effects; only its counts are compared, so it doesn't
    // matter that its ids are not those of the tested project.
    const FrameScene plain = transitions::scene_at(Fixture{}.p, ms(1000), W, H);
    const FrameScene f = transitions::scene_at(fx_.p, ms(1000), W, H);
    ASSERT_EQ(f.scene.effect_layers.size(), 1u) << c.what;
    EXPECT_TRUE(f.effects_not_drawn.empty()) << c.what;
    const auto& inputs = f.scene.effect_layers[0].layer_inputs;
    // One index serves both lists, so each video needs its media request at the same place, extra
    // pictures included.
    EXPECT_EQ(f.scene.videos.size(), f.media_requests.size()) << c.what;
    EXPECT_EQ(std::ranges::count(f.scene.order, std::uint8_t(SceneKind::Video)),
              std::ranges::count(plain.scene.order, std::uint8_t(SceneKind::Video)))
        << c.what << ": no step of its own";
    if (!c.path) {
      EXPECT_TRUE(inputs.empty()) << c.what;
      EXPECT_EQ(f.media_requests.size(), plain.media_requests.size()) << c.what;
      continue;
    }
    ASSERT_EQ(inputs.size(), 1u) << c.what;
    EXPECT_EQ(inputs[0].first, "m");
    ASSERT_EQ(inputs[0].second.tag, EffectInput::Tag::Video);
    const std::uint32_t i = inputs[0].second.index;
    // The new picture comes last, so the indices that the frame's own steps use don't move.
    ASSERT_EQ(i, plain.media_requests.size()) << c.what << ": after the frame's own";
    EXPECT_EQ(f.media_requests[i].path, *c.path) << c.what;
    EXPECT_EQ(f.media_requests[i].source_time.us, c.source_us) << c.what;
    EXPECT_FALSE(f.media_requests[i].matte_path) << c.what;
    // A plate is laid out by its fit, but another moment of the clip has to lie exactly over the
    // live one, so it takes the placement of the b-roll, which is video 0.
    if (*c.path == "/fx/plate") {
      EXPECT_EQ(f.scene.videos[i].frame, c.frame) << c.what;
      EXPECT_EQ(f.scene.videos[i].view, c.view) << c.what;
    } else {
      EXPECT_EQ(f.scene.videos[i].frame, f.scene.videos[0].frame)
          << c.what << ": where the clip is";
    }
  }
}

// A subject layer reads the clip through its media's cut-out: the person's by default, a named
// one for an effect clip that chooses it. Without one the effect still draws and the frame says
// what to run first.
TEST(ClipEffectsScene, ASubjectLayerReadsTheClipsCutOutOrNamesWhatIsMissing) {
  // The cases differ in which cut-outs the media holds and which one is asked for. Either matte or
  // refusal has a value, never both: the layer reads a cut-out or the frame says why it can't.
  struct Case {
    const char* what;
    std::optional<std::string> person_matte;
    std::optional<clip::EffectSubject> subject;  // set: through an effect clip
    std::optional<std::string> matte;            // the cut-out read
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"the person's matte", "/m/b.matte.mov", std::nullopt, "/m/b.matte.mov", std::nullopt},
      {"no person cut out yet", std::nullopt, std::nullopt, std::nullopt,
       "this effect needs the person cut out: run person_prepare on the video first"},
      {"a chosen cut-out", "/m/b.matte.mov", clip::EffectSubject::matte("hair"), "/m/hair.png",
       std::nullopt},
      {"a cut-out the media does not hold", "/m/b.matte.mov", clip::EffectSubject::matte("hat"),
       std::nullopt, "the clip has no cut-out \"hat\": make it with subject_prepare"},
  };
  for (const auto& c : cases) {
    Fixture fx_;
    // The last media is the b-roll's. It always holds the cut-out "hair", so asking for "hat"
    // fails because of the name and not because the list is empty.
    auto& media = fx_.p.media.back();
    media.matte = c.person_matte;
    media.mattes = {{"hair", "Hair", "/m/hair.png"}};
    eg::LayerKind::Subject s;
    s.fill = qm_core::model::clip_effect::SubjectFill::matte;
    const auto& d = fx_.add(definition({fx::picture(), fx::layer("s", s)}));
    // A named cut-out is chosen in the content of an effect clip, so those cases aim one at the
    // b-roll. The others put the effect on the clip itself and get the person's matte.
    if (c.subject) {
      auto e = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(4000));
      clip::LabEffectContent lab;
      lab.effect = d.id;
      lab.target = clip::EffectTarget::clip(fx_.clip().id);
      lab.subject = c.subject;
      e.content = clip::ClipContent{lab};
      fx_.p.timeline.clips.push_back(e);
    } else {
      fx_.clip().effects = {on(d)};
    }
    const FrameScene f = transitions::scene_at(fx_.p, ms(1000), W, H);
    ASSERT_EQ(f.scene.effect_layers.size(), 1u) << c.what;
    const auto& pass = f.scene.effect_layers[0];
    if (c.refusal) {
      EXPECT_TRUE(pass.layer_inputs.empty()) << c.what;
      ASSERT_EQ(f.shader_errors.size(), 1u) << c.what;
      EXPECT_EQ(f.shader_errors[0].reason, *c.refusal);
      // The clip named is the one whose picture the pass takes, also when the effect came from an
      // effect clip, because that is the clip whose media lacks the cut-out.
      EXPECT_EQ(f.shader_errors[0].clip, f.media_requests[pass.a.index].clip);
      continue;
    }
    ASSERT_EQ(pass.layer_inputs.size(), 1u) << c.what;
    const auto& in = pass.layer_inputs[0].second;
    // The layer's request must match the clip's own in file, moment and place and differ only in
    // the matte; any shift would set the cut-out beside the person in the picture under it.
    const auto& own = f.media_requests[pass.a.index];
    EXPECT_EQ(f.media_requests[in.index].matte_path, c.matte) << c.what;
    EXPECT_EQ(f.media_requests[in.index].path, own.path) << c.what;
    EXPECT_EQ(f.media_requests[in.index].source_time, own.source_time) << c.what;
    EXPECT_EQ(f.scene.videos[in.index].frame, f.scene.videos[pass.a.index].frame) << c.what;
    EXPECT_TRUE(f.shader_errors.empty()) << c.what;
  }
}

// A clip's own picture is cut out by its media's matte when it removes its background by
// subject, or when its frame lets the subject break out of the top; a colour key, a plain frame
// or media without a matte leave it whole.
TEST(ClipEffectsScene, AClipsOwnPictureIsCutOutByItsMediasMatteWhenItSaysSo) {
  // remove_kind counts only while remove is on: the rounded frame has the kind subject with remove
  // off and stays whole. The breaking-out frame is cut with remove off, so the mask alone is
  // enough there.
  const struct {
    const char* what;
    bool remove;
    clip::RemoveKind kind;
    std::optional<clip::FrameMask> frame;
    bool media_matte;
    bool cut;
  } cases[] = {
      {"background removed by subject", true, clip::RemoveKind::subject, std::nullopt, true, true},
      {"backdrop keyed by colour", true, clip::RemoveKind::backdrop, std::nullopt, true, false},
      {"subject, but no matte made yet", true, clip::RemoveKind::subject, std::nullopt, false,
       false},
      {"a frame the subject breaks out of", false, clip::RemoveKind::subject,
       clip::FrameMask::cutout_top, true, true},
      {"a rounded frame", false, clip::RemoveKind::subject, clip::FrameMask::rounded, true, false},
  };
  for (const auto& c : cases) {
    Fixture fx_;
    if (c.media_matte) fx_.p.media.back().matte = "/m/b.matte.mov";
    fx_.clip().remove_background = c.remove;
    fx_.clip().remove_kind = c.kind;
    if (c.frame) {
      clip::FrameStyle style;
      style.mask = *c.frame;
      fx_.clip().frame = style;
    }
    const FrameScene f = transitions::scene_at(fx_.p, ms(1000), W, H);
    // Found by clip id and not by position, so the test doesn't depend on where the b-roll's
    // request stands in the list.
    const auto own = std::ranges::find(f.media_requests, fx_.clip().id, &MediaFrameRequest::clip);
    ASSERT_NE(own, f.media_requests.end()) << c.what;
    EXPECT_EQ(own->matte_path, c.cut ? std::optional<std::string>("/m/b.matte.mov") : std::nullopt)
        << c.what;
    EXPECT_FALSE(own->hide_without_matte) << c.what << ": shown whole without its matte frame";
  }
}

// Errors are kept per layer: a shader that fails is named with its clip while the other layers and
// the pass stay. The effect is built twice, first with a layer that doesn't compile beside one
// that does, then with layers refused for other reasons.
TEST(ClipEffectsScene, AShaderThatDoesNotBuildIsNamedWhileTheEffectDraws) {
  // The second line of the author's code misspells a type.
  const std::string bad =
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
      "  let c: vec4<f33> = sample_a(uv);\n"
      "  return c;\n"
      "}\n";
  const std::string good =
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
      "  return sample_a(uv) * u.gain;\n"
      "}\n";
  Fixture fx_;
  fx_.clip().effects = {
      on(fx_.add(definition({fx::picture(), fx::shader("tint", bad),
                             fx::shader("fine", good, {{"gain", te::fixed(0.5f)}})})))};
  auto f = transitions::scene_at(fx_.p, ms(1000), W, H);
  EXPECT_TRUE(f.effects_not_drawn.empty());
  ASSERT_EQ(f.scene.effect_layers.size(), 1u) << "the effect is drawn, the bad layer shows nothing";
  ASSERT_EQ(f.shader_errors.size(), 1u);
  EXPECT_EQ(f.shader_errors[0].clip, fx_.clip().id);
  EXPECT_TRUE(f.shader_errors[0].reason.starts_with("shader layer \"tint\" draws nothing: line 2:"))
      << f.shader_errors[0].reason;
  EXPECT_EQ(f.shader_errors[0].reason.find('\n'), std::string::npos);

  // A refused construct and a parameter name WGSL can't read are named the same way; a hidden
  // layer is not drawn, so it is not named.
  auto looping = fx::shader("loops",
                            "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
                            "  loop { }\n  return vec4<f32>(1.0);\n}\n");
  // The code and the gain parameter are the ones that built above, so the refusal can only come
  // from "2x": a WGSL name can't start with a digit.
  auto named = fx::shader("named", good, {{"gain", te::fixed(1)}, {"2x", te::fixed(1)}});
  // This is the code that failed above, so an error for it would raise the count to three if
  // hidden layers were built as well.
  auto hidden = fx::shader("hidden", bad);
  hidden.hidden = true;
  // The clip's list is replaced, so the first definition stays in the project but is no longer
  // used and adds no error to this frame.
  fx_.clip().effects = {on(fx_.add(definition({fx::picture(), looping, named, hidden})))};
  f = transitions::scene_at(fx_.p, ms(1000), W, H);
  ASSERT_EQ(f.shader_errors.size(), 2u);
  EXPECT_TRUE(f.shader_errors[0].reason.starts_with(
      "shader layer \"loops\" draws nothing: shaders can't use `loop`"))
      << f.shader_errors[0].reason;
  EXPECT_TRUE(f.shader_errors[1].reason.starts_with("shader layer \"named\" draws nothing: "))
      << f.shader_errors[1].reason;
  EXPECT_EQ(f.scene.effect_layers.size(), 1u);
}

TEST(ClipEffectsScene, TheFramedVideoIsTakenFromTheCameraSlot) {
  Fixture fx_;
  // Clip 0 is the screen recording, which is drawn as the framed video in the camera slot and not
  // as a step of kind Video.
  fx_.p.timeline.clips[0].effects = {on(fx_.add(definition({fx::picture({eg::filter::Blur{}})})))};
  const FrameScene f = transitions::scene_at(fx_.p, ms(1000), W, H);
  ASSERT_EQ(f.scene.effect_layers.size(), 1u);
  EXPECT_EQ(f.scene.effect_layers[0].a.tag, EffectInput::Tag::Camera);
  const auto overlay = position_of(f, SceneKind::CameraOverlay);
  // The camera picture has no step of its own to follow. The pass goes after the camera overlay
  // where there is one, and otherwise opens the order at 0.
  EXPECT_EQ(position_of(f, SceneKind::EffectLayer), overlay == std::size_t(-1) ? 0 : overlay + 1);
}

TEST(ClipEffectsScene, AnEffectClipAimedAtAClipDrawsOverIt) {
  Fixture fx_;
  const auto& d = fx_.add(definition({fx::picture({eg::filter::Blur{}})}));
  auto e = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(500), ms(2000));
  clip::LabEffectContent lab;
  lab.effect = d.id;
  // The target makes the pass take the b-roll's own picture instead of the frame drawn so far.
  // Progress still runs over the effect clip: (1000 - 500) / 2000 = 0.25.
  lab.target = clip::EffectTarget::clip(fx_.clip().id);
  e.content = clip::ClipContent{lab};
  fx_.p.timeline.clips.push_back(e);
  const FrameScene f = transitions::scene_at(fx_.p, ms(1000), W, H);
  ASSERT_EQ(f.scene.effect_layers.size(), 1u);
  EXPECT_FLOAT_EQ(f.scene.effect_layers[0].progress, 0.25f);
  EXPECT_EQ(f.scene.effect_layers[0].a.tag, EffectInput::Tag::Video);
}

TEST(ClipEffectsScene, PrivacyFindsGoRightAfterThePictureTheyHide) {
  Fixture fx_;
  clip::ClipPrivacy privacy;
  clip::PrivacyFind find;
  // Both keys hold the same box, so at 1 s the box is known without working out how positions
  // between keys are found.
  find.keys = {{ms(0), 0.25f, 0.25f, 0.5f, 0.5f}, {ms(5000), 0.25f, 0.25f, 0.5f, 0.5f}};
  privacy.finds = {find};
  privacy.style.amount = 30;
  fx_.clip().privacy_finds = privacy;
  const FrameScene f = transitions::scene_at(fx_.p, ms(1000), W, H);
  ASSERT_EQ(f.scene.privacy_shapes.size(), 1u);
  EXPECT_EQ(position_of(f, SceneKind::Privacy), position_of(f, SceneKind::Video) + 1);
  const auto& s = f.scene.privacy_shapes[0];
  // The box is turned from shares into pixels of the output: 0.25 x 640 = 160, 0.25 x 360 = 90,
  // and half of each side gives 320 by 180.
  EXPECT_NEAR(s.words[0].x, 160, 0.01);
  EXPECT_NEAR(s.words[0].y, 90, 0.01);
  EXPECT_NEAR(s.words[0].z, 320, 0.01);
  EXPECT_NEAR(s.words[0].w, 180, 0.01);
  // The amount is meant for a frame 1080 high and scales with the height, here to 10, so the blur
  // looks equally strong at any output size.
  EXPECT_NEAR(s.words[2].x, 30.0f * 360 / 1080, 0.01);  // the style's amount at this size
  // Off, it is not drawn.
  fx_.clip().privacy_finds->finds[0].on = false;
  EXPECT_TRUE(transitions::scene_at(fx_.p, ms(1000), W, H).scene.privacy_shapes.empty());
}

// One cut is drawn with three effects in turn: one that only uses the two pictures, one that adds
// a video of its own, and one without layers. Only the last may show the transition's fallback
// look.
TEST(ClipEffectsScene, AnEffectTransitionDrawsBothPicturesThroughThePass) {
  Project p = qm_core::model::project::new_project("t");
  const auto ma = add_media(p, "/nowhere/a.mkv", W, H, ms(5000));
  const auto mb = add_media(p, "/nowhere/b.mkv", W, H, ms(5000));
  add_video(p, ma, clip::TrackKind::Broll, 0, ms(0), ms(2000));
  auto& b = add_video(p, mb, clip::TrackKind::Broll, 0, ms(2000), ms(2000));
  // Starting a second into its media gives the incoming clip footage from before the cut, which it
  // needs because the transition is already running when the cut at 2 s comes.
  b.source_in = ms(1000);
  te::TransitionEffect e = definition({fx::picture()});
  e.kind = qm_core::model::clip_effect::EffectKind::transition;
  e.format = 2;
  p.effects.push_back(e);
  clip::ClipTransition tr;
  // A fallback that draws something of its own makes a mix-up visible: the dip adds a quad, so an
  // empty quad list proves that the effect took its place.
  tr.kind = clip::TransitionKind::dip_white;
  tr.duration = ms(1000);
  tr.effect = e.id;
  p.timeline.clips.back().transition_in = tr;
  const FrameScene f = transitions::scene_at(p, ms(2000), W, H);
  ASSERT_EQ(f.scene.effect_layers.size(), 1u);
  const auto& pass = f.scene.effect_layers[0];
  // Each side names the clip whose picture it is: A the outgoing, B the incoming one.
  auto clip_of = [&](const EffectInput& in) -> std::optional<ClipId> {
    if (in.tag == EffectInput::Tag::Camera && f.focus_request) return f.focus_request->clip;
    if (in.tag == EffectInput::Tag::Video && in.index < f.media_requests.size())
      return f.media_requests[in.index].clip;
    return std::nullopt;
  };
  EXPECT_EQ(clip_of(pass.a), p.timeline.clips[0].id);
  EXPECT_EQ(clip_of(pass.b), p.timeline.clips[1].id);
  EXPECT_GT(pass.progress, 0.2f);
  EXPECT_LT(pass.progress, 0.8f);
  EXPECT_TRUE(f.scene.quads.empty()) << "no dip of the fallback look";
  EXPECT_TRUE(pass.layer_inputs.empty());

  // A media layer of the transition gets its picture once the frame is laid out: half way
  // through the 1 s cut, a 2x video is 1 s in.
  eg::LayerKind::Media m;
  m.asset = "plate";
  m.speed = 2;
  te::TransitionEffect with_media = e;
  // The copy carries the first definition's id, and the transition finds its effect by id, so it
  // needs a new one to be told apart in the same project.
  with_media.id = qm_core::EffectId::random();
  with_media.stack.push_back(fx::layer("m", m));
  with_media.assets = {{"plate", eg::AssetKind::video, "/fx/plate.mp4", ms(4000), std::nullopt}};
  p.effects.push_back(with_media);
  p.timeline.clips.back().transition_in->effect = with_media.id;
  const FrameScene g = transitions::scene_at(p, ms(2000), W, H);
  ASSERT_EQ(g.scene.effect_layers.size(), 1u);
  const auto& inputs = g.scene.effect_layers[0].layer_inputs;
  ASSERT_EQ(inputs.size(), 1u);
  ASSERT_EQ(inputs[0].second.index, f.media_requests.size());
  EXPECT_EQ(g.media_requests[inputs[0].second.index].path, "/fx/plate.mp4");
  // Footage time is progress x 1 s of transition x speed 2. Using the pass's own progress keeps
  // the check exact to a microsecond; at about half way it comes to 1 s.
  EXPECT_NEAR(double(g.media_requests[inputs[0].second.index].source_time.us),
              2e6 * g.scene.effect_layers[0].progress * 1.0, 1.0);

  // A transition effect without layers keeps the transition's own look (the dip) and is named.
  te::TransitionEffect empty = e;
  empty.id = qm_core::EffectId::random();
  empty.stack.clear();
  p.effects.push_back(empty);
  p.timeline.clips.back().transition_in->effect = empty.id;
  const FrameScene h = transitions::scene_at(p, ms(2000), W, H);
  // With no pass there is nothing to join the two pictures, so the cut goes back to its own kind,
  // and the quad shows that it did.
  EXPECT_TRUE(h.scene.effect_layers.empty());
  EXPECT_FALSE(h.scene.quads.empty()) << "the dip of the fallback look";
  ASSERT_EQ(h.effects_not_drawn.size(), 1u);
  EXPECT_EQ(h.effects_not_drawn[0].reason, "it has no layers");
}

}  // namespace
}  // namespace qm_engine::scene
