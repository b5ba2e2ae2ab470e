// Clip effects, effect clips, effect transitions and privacy finds in the frame's draw list:
// where their passes and shapes go, which pictures they take, and what is left plain.

#include <gtest/gtest.h>

#include "effects/effect_fixture.hpp"
#include "qm/engine/scene/transition_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace qm_engine::scene::testing;
namespace fx = qm_engine::effects::testing;
namespace te = qm_core::model::transition_effect;
namespace eg = qm_core::model::effect_graph;
using compositor::EffectInput;
using compositor::SceneKind;
constexpr std::uint32_t W = 640, H = 360;

te::TransitionEffect definition(std::vector<eg::EffectGraphLayer> stack, Time duration = ms(2000)) {
  te::TransitionEffect e = *fx::clip_effect(std::move(stack));
  e.duration = duration;
  return e;
}

qm_core::model::clip_effect::ClipEffect on(const te::TransitionEffect& e) {
  qm_core::model::clip_effect::ClipEffect c;
  c.effect = e.id;
  return c;
}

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
  clip::Clip& clip() { return p.timeline.clips[broll]; }
  const te::TransitionEffect& add(te::TransitionEffect e) {
    p.effects.push_back(std::move(e));
    return *p.effects.back();
  }
};

std::size_t position_of(const FrameScene& f, SceneKind kind, std::size_t nth = 0) {
  for (std::size_t i = 0; i < f.scene.order.size(); ++i)
    if (f.scene.order[i] == std::uint8_t(kind) && nth-- == 0) return i;
  return std::size_t(-1);
}

TEST(ClipEffectsScene, AClipEffectTakesTheClipsPictureRightAfterItsStep) {
  Fixture fx_;
  auto entry = on(fx_.add(definition({fx::picture({eg::filter::Blur{}})})));
  entry.amount = 0.6f;
  fx_.clip().effects = {entry};
  const FrameScene f = transitions::scene_at(fx_.p, ms(1000), W, H);
  ASSERT_EQ(f.scene.effect_layers.size(), 1u);
  const auto video = position_of(f, SceneKind::Video);
  ASSERT_NE(video, std::size_t(-1));
  EXPECT_EQ(position_of(f, SceneKind::EffectLayer), video + 1);
  EXPECT_EQ(f.lane_owners.size(), f.scene.order.size());
  const auto& e = f.scene.effect_layers[0];
  EXPECT_EQ(e.a, (EffectInput{EffectInput::Tag::Video, 0}));
  EXPECT_EQ(e.b.tag, EffectInput::Tag::None);
  EXPECT_FLOAT_EQ(e.progress, 0.25f);
  EXPECT_FLOAT_EQ(e.seconds, 1.0f);
  EXPECT_FLOAT_EQ(e.opacity, 0.6f);
  EXPECT_TRUE(f.effects_not_drawn.empty());
}

TEST(ClipEffectsScene, SpansPlaceTheEffectOnPartOfTheClip) {
  using Span = qm_core::model::clip_effect::EffectSpan;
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
  for (const auto& s : f.scene.effect_sources) {
    EXPECT_EQ(s.attach, 0u);
    EXPECT_EQ(s.side, 0);
  }
}

TEST(ClipEffectsScene, WhatIsNotDrawnLeavesTheClipPlain) {
  struct Case {
    const char* what;
    std::function<void(Fixture&)> set;
    std::optional<std::string> note;
  };
  const Case cases[] = {
      {"a layer kind the pass does not draw yet is named",
       [](Fixture& f) {
         f.clip().effects = {on(f.add(definition({fx::layer("g", eg::LayerKind::Media{})})))};
       },
       "not drawn yet: layer media"},
      {"a subject layer is named, also inside a 3D group",
       [](Fixture& f) {
         eg::LayerKind::Group g;
         g.space = eg::GroupSpace::three_d;
         g.layers = {fx::layer("s", eg::LayerKind::Subject{})};
         auto l = fx::layer("g", g);
         l.transform.rotate_y = te::fixed(30);
         f.clip().effects = {on(f.add(definition({fx::picture(), l})))};
       },
       "not drawn yet: layer subject"},
      {"a transition definition draws nothing",
       [](Fixture& f) {
         auto d = definition({fx::picture()});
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
         e.amount = 0.0005f;
         f.clip().effects = {e};
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    Fixture f;
    const FrameScene plain = transitions::scene_at(f.p, ms(1000), W, H);
    c.set(f);
    const FrameScene got = transitions::scene_at(f.p, ms(1000), W, H);
    EXPECT_TRUE(got.scene.effect_layers.empty()) << c.what;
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

TEST(ClipEffectsScene, AShaderThatDoesNotBuildIsNamedWhileTheEffectDraws) {
  // The second line of the author's code misspells a type.
  const std::string bad = "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
                          "  let c: vec4<f33> = sample_a(uv);\n"
                          "  return c;\n"
                          "}\n";
  const std::string good = "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
                           "  return sample_a(uv) * u.gain;\n"
                           "}\n";
  Fixture fx_;
  fx_.clip().effects = {on(fx_.add(definition(
      {fx::picture(), fx::shader("tint", bad), fx::shader("fine", good, {{"gain", te::fixed(0.5f)}})})))};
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
  auto looping = fx::shader("loops", "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
                                     "  loop { }\n  return vec4<f32>(1.0);\n}\n");
  auto named = fx::shader("named", good, {{"gain", te::fixed(1)}, {"2x", te::fixed(1)}});
  auto hidden = fx::shader("hidden", bad);
  hidden.hidden = true;
  fx_.clip().effects = {on(fx_.add(definition({fx::picture(), looping, named, hidden})))};
  f = transitions::scene_at(fx_.p, ms(1000), W, H);
  ASSERT_EQ(f.shader_errors.size(), 2u);
  EXPECT_TRUE(f.shader_errors[0].reason.starts_with("shader layer \"loops\" draws nothing: shaders can't use `loop`"))
      << f.shader_errors[0].reason;
  EXPECT_TRUE(f.shader_errors[1].reason.starts_with("shader layer \"named\" draws nothing: "))
      << f.shader_errors[1].reason;
  EXPECT_EQ(f.scene.effect_layers.size(), 1u);
}

TEST(ClipEffectsScene, TheFramedVideoIsTakenFromTheCameraSlot) {
  Fixture fx_;
  fx_.p.timeline.clips[0].effects = {on(fx_.add(definition({fx::picture({eg::filter::Blur{}})})))};
  const FrameScene f = transitions::scene_at(fx_.p, ms(1000), W, H);
  ASSERT_EQ(f.scene.effect_layers.size(), 1u);
  EXPECT_EQ(f.scene.effect_layers[0].a.tag, EffectInput::Tag::Camera);
  const auto overlay = position_of(f, SceneKind::CameraOverlay);
  EXPECT_EQ(position_of(f, SceneKind::EffectLayer), overlay == std::size_t(-1) ? 0 : overlay + 1);
}

TEST(ClipEffectsScene, AnEffectClipAimedAtAClipDrawsOverIt) {
  Fixture fx_;
  const auto& d = fx_.add(definition({fx::picture({eg::filter::Blur{}})}));
  auto e = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(500), ms(2000));
  clip::LabEffectContent lab;
  lab.effect = d.id;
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
  find.keys = {{ms(0), 0.25f, 0.25f, 0.5f, 0.5f}, {ms(5000), 0.25f, 0.25f, 0.5f, 0.5f}};
  privacy.finds = {find};
  privacy.style.amount = 30;
  fx_.clip().privacy_finds = privacy;
  const FrameScene f = transitions::scene_at(fx_.p, ms(1000), W, H);
  ASSERT_EQ(f.scene.privacy_shapes.size(), 1u);
  EXPECT_EQ(position_of(f, SceneKind::Privacy), position_of(f, SceneKind::Video) + 1);
  const auto& s = f.scene.privacy_shapes[0];
  EXPECT_NEAR(s.words[0].x, 160, 0.01);
  EXPECT_NEAR(s.words[0].y, 90, 0.01);
  EXPECT_NEAR(s.words[0].z, 320, 0.01);
  EXPECT_NEAR(s.words[0].w, 180, 0.01);
  EXPECT_NEAR(s.words[2].x, 30.0f * 360 / 1080, 0.01);  // the style's amount at this size
  // Off, it is not drawn.
  fx_.clip().privacy_finds->finds[0].on = false;
  EXPECT_TRUE(transitions::scene_at(fx_.p, ms(1000), W, H).scene.privacy_shapes.empty());
}

TEST(ClipEffectsScene, AnEffectTransitionDrawsBothPicturesThroughThePass) {
  Project p = qm_core::model::project::new_project("t");
  const auto ma = add_media(p, "/nowhere/a.mkv", W, H, ms(5000));
  const auto mb = add_media(p, "/nowhere/b.mkv", W, H, ms(5000));
  add_video(p, ma, clip::TrackKind::Broll, 0, ms(0), ms(2000));
  auto& b = add_video(p, mb, clip::TrackKind::Broll, 0, ms(2000), ms(2000));
  b.source_in = ms(1000);
  te::TransitionEffect e = definition({fx::picture()});
  e.kind = qm_core::model::clip_effect::EffectKind::transition;
  e.format = 2;
  p.effects.push_back(e);
  clip::ClipTransition tr;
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
}

}  // namespace
}  // namespace qm_engine::scene
