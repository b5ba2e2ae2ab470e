// The effect pass on the recording device: which passes a stack records, in which order and
// with which pipelines and records; the parameter budget; the texture pool and result slots;
// numbers from a file held finite and in range before they reach a record.

#include <gtest/gtest.h>

#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <filesystem>
#include <cmath>
#include <string>
#include <vector>

#include "compositor/references.hpp"
#include "effects/effect_fixture.hpp"
#include "qm/engine/effects/effect_pass.hpp"
#include "qm/engine/effects/layer_space.hpp"
#include "qm/engine/gpu/context.hpp"
#include "qm/engine/gpu/recording.hpp"

namespace qm_engine::effects {
namespace effect_pass_recorded_test {

using namespace qm_engine::gpu;
using namespace qm_engine::effects::testing;
constexpr std::uint32_t W = 640, H = 360;

struct Recorded {
  RecordingDevice dev;
  std::unique_ptr<EffectPass> pass;
  Recorded() {
    const BindGroupLayoutEntry lut[] = {{shader_stage::Fragment, BindingType::Texture3D},
                                        {shader_stage::Fragment, BindingType::Sampler}};
    auto p =
        EffectPass::create(dev, TextureFormat::Rgba8Unorm, gpu_bind_group_layout(dev, lut), {});
    EXPECT_TRUE(p.has_value()) << p.error();
    if (p) pass = std::move(*p);
  }
  // One line per render pass: its pipeline's fragment entry and blend variant, "clear" for a
  // pass without a draw, "copy" for a texture copy.
  std::vector<std::string> passes(const CommandList& list) const {
    std::vector<std::string> out;
    std::string current;
    bool drew = false;
    for (const auto& c : list.commands) {
      if (std::holds_alternative<cmd::BeginRenderPass>(c)) {
        current.clear();
        drew = false;
      } else if (const auto* p = std::get_if<cmd::SetPipeline>(&c)) {
        const auto& desc = dev.object(p->pipeline.id).pipeline;
        current = desc.fragment_entry;
        if (desc.blend && desc.blend->color.dst == BlendFactor::One) current += "+add";
        if (desc.blend && desc.blend->color.dst == BlendFactor::OneMinusSrc) current += "+screen";
      } else if (std::holds_alternative<cmd::Draw>(c)) {
        drew = true;
      } else if (std::holds_alternative<cmd::EndRenderPass>(c)) {
        out.push_back(drew ? current : "clear");
      } else if (std::holds_alternative<cmd::CopyTextureToTexture>(c)) {
        out.push_back("copy");
      }
    }
    return out;
  }
  // Each render pass that binds a record: the record and the pool texture it draws into.
  struct Drawn {
    Fx record;
    std::optional<std::uint32_t> target;
  };
  std::vector<Drawn> drawn(const CommandList& list) const {
    std::vector<Drawn> out;
    for (std::size_t i = 0; i + 2 < list.commands.size(); ++i) {
      const auto* begin = std::get_if<cmd::BeginRenderPass>(&list.commands[i]);
      const auto* group = std::get_if<cmd::SetBindGroup>(&list.commands[i + 2]);
      if (!begin || !group || group->dynamic_offsets.empty()) continue;
      Drawn d{pass->records()[group->dynamic_offsets[0] / EffectPass::kRecordBytes], std::nullopt};
      for (std::uint32_t t = 0; t < pass->pool_size(); ++t)
        if (pass->view(t).id == begin->target.id) d.target = t;
      out.push_back(d);
    }
    return out;
  }
  std::vector<std::string> run(draw_list::EffectLayer e, CommandList& list) {
    const std::uint32_t a = pass->acquire_texture(W, H);
    pass->render_effect(list, e, {a, std::nullopt}, W, H, 0);
    return passes(list);
  }
};

using Passes = std::vector<std::string>;

TEST(EffectPassRecorded, EachLayerKindRecordsItsPassesInStackOrder) {
  auto multiply = solid("tint", "#808080", 1, eg::LayerBlend::multiply);
  eg::filter::Color paler;
  paler.saturation = te::fixed(0.5f);
  auto adjust = layer("adjust", eg::LayerKind::Adjust{}, {paler});
  auto unchanged = layer("adjust", eg::LayerKind::Adjust{},
                         {eg::filter::Color{}, eg::filter::Grain{te::fixed(0)}});
  eg::filter::Levels darker;
  darker.gamma = te::fixed(0.8f);
  eg::LayerKind::Group group;
  group.layers = {solid("inner", "#00FF00", 0.5f)};
  auto grouped = layer("group", group);
  grouped.transform.x = te::fixed(0.1f);  // moved: drawn through the transform
  auto film = layer("film", eg::LayerKind::Film{});
  auto cut = picture({eg::filter::Blur{te::fixed(6)}});
  cut.id = "cut";
  cut.matte = eg::Matte{"shape", eg::MatteMode::Alpha};
  auto matte_source = solid("shape", "#FFFFFF");
  auto added = solid("glowing", "#FF0000", 0.7f, eg::LayerBlend::add);
  auto moved = picture();
  moved.transform.x = te::fixed(0.1f);
  auto faded = picture();
  faded.opacity = te::fixed(0.5f);
  auto moved_split = picture({eg::filter::Chroma{te::fixed(0), te::fixed(0)},
                              eg::filter::Chroma{te::fixed(12), te::fixed(0)}, darker});
  moved_split.transform.scale = te::fixed(1.04f);
  auto moved_displaced = picture({eg::filter::Displace{}, eg::filter::Chroma{}});
  moved_displaced.transform.scale = te::fixed(1.04f);
  auto moved_glitch = picture({eg::filter::Chroma{}, eg::filter::Displace{}});
  moved_glitch.transform.scale = te::fixed(1.04f);
  moved_glitch.transform.x = te::fixed(0.01f);
  auto moved_aside = picture({eg::filter::Displace{}});
  moved_aside.transform.x = te::fixed(0.1f);
  auto moved_by_map = picture({eg::filter::Displace{"map"}});
  moved_by_map.transform.scale = te::fixed(1.04f);
  auto turned = picture();
  turned.transform.rotate_y = te::fixed(30);
  const auto under_once =
      shader("under", "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return sample_under(uv); }");
  const auto under_twice = shader("under",
                                  "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return "
                                  "(sample_under(uv) + sample_under(uv.yx)) * 0.5; }");
  eg::LayerKind::Group space;
  space.space = eg::GroupSpace::three_d;
  space.layers = {solid("inner", "#00FF00", 0.5f)};
  auto in_space = layer("space", space);
  in_space.transform.rotate_x = te::fixed(20);
  eg::LayerKind::Group square;
  square.aspect = 1;
  square.layers = {solid("inner", "#00FF00", 0.5f)};

  const struct {
    const char* what;
    std::vector<eg::EffectGraphLayer> stack;
    Passes want;
  } cases[] = {
      {"an empty stack", {}, {"clear"}},
      {"a half-opaque solid draws straight onto the stack, its pass clearing it",
       {solid("s", "#FF0000", 0.5f)},
       {"content_fs"}},
      {"the picture untransformed, then a multiply layer through the composite shader",
       {picture(), multiply},
       {"copy", "content_fs", "composite_fs"}},
      {"a full adjust layer filters the stack in place", {picture(), adjust}, {"copy", "run_fs"}},
      {"filters that change nothing are skipped", {picture(), unchanged}, {"copy"}},
      {"a picture moved or half opaque is drawn through its pass, not copied",
       {moved, faded},
       {"content_fs", "content_fs"}},
      {"a moved picture whose first filter that draws is a split: the split reads it through the "
       "move, which draws no pass of its own; the filters after it follow",
       {moved_split},
       {"filter_fs", "run_fs"}},
      {"a moved picture displaced by noise: the displacement reads it through the move; the split "
       "after it reads what that draws",
       {moved_displaced},
       {"filter_fs", "filter_fs"}},
      {"a moved picture split and displaced by noise: one pass reads it through the move, splits "
       "and displaces it",
       {moved_glitch},
       {"filter_fs"}},
      {"a moved picture displaced by a sibling is drawn moved first",
       {solid("map", "#C08000"), moved_by_map},
       {"content_fs", "content_fs", "content_fs", "filter_fs", "blit_fs"}},
      {"a picture moved off part of the frame and displaced by noise is drawn moved first",
       {moved_aside},
       {"content_fs", "filter_fs"}},
      {"per-pixel filters in a row are one pass; a wide blur made small is stretched back by the "
       "one after it",
       {picture({darker, paler, eg::filter::Grain{}, eg::filter::Blur{te::fixed(60)}, paler})},
       {"run_fs", "shrink_fs", "gauss_fs", "gauss_fs", "run_fs"}},
      {"a glow after per-pixel filters over a blur left small: its bright parts are made from what "
       "the run makes, "
       "at half size, and one pass runs the filters and adds the glow",
       {picture({eg::filter::Blur{te::fixed(60)}, paler, eg::filter::Glow{}})},
       {"shrink_fs", "gauss_fs", "gauss_fs", "run_fs", "gauss_fs", "gauss_fs", "run_fs"}},
      {"a wide glow after a run over a blur left smaller still: its bright parts are made at the "
       "picture's size, "
       "with no halving after them; the run and the glow's add are made there too, and one pass "
       "stretches that",
       {picture({eg::filter::Blur{te::fixed(60)}, paler,
                 eg::filter::Glow{te::fixed(0.6f), te::fixed(60)}})},
       {"shrink_fs", "gauss_fs", "gauss_fs", "run_fs", "gauss_fs", "gauss_fs", "run_fs", "run_fs"}},
      {"a shader over that works out the stretch: its one full-size pass reads the glow added at "
       "the small size",
       {picture({eg::filter::Blur{te::fixed(60)}, paler,
                 eg::filter::Glow{te::fixed(0.6f), te::fixed(60)}}),
        under_once},
       {"shrink_fs", "gauss_fs", "gauss_fs", "run_fs", "gauss_fs", "gauss_fs", "run_fs",
        "user_fs"}},
      {"a shader over a run of per-pixel filters works the run out where it reads the stack: the "
       "run draws nothing",
       {picture({paler, eg::filter::Grain{}}), under_once},
       {"user_fs"}},
      {"a shader over a glow after a run works out the run and the glow's add; the bright parts "
       "are still drawn",
       {picture({eg::filter::Blur{te::fixed(60)}, paler, eg::filter::Glow{}}), under_once},
       {"shrink_fs", "gauss_fs", "gauss_fs", "run_fs", "gauss_fs", "gauss_fs", "user_fs"}},
      {"a shader that reads the stack twice reads the run's picture",
       {picture({paler}), under_twice},
       {"run_fs", "user_fs"}},
      {"a moved group: its own walk, its content through the transform, which becomes the stack",
       {grouped},
       {"content_fs", "content_fs"}},
      {"a film look: a copy of the stack, the look, one blit",
       {picture(), film},
       {"copy", "copy", "film_fs", "blit_fs"}},
      {"a film look over nothing reads a cleared stack, and its look becomes the stack",
       {film},
       {"clear", "copy", "film_fs"}},
      {"a matte layer is drawn once as a matte; the picture cut and blurred becomes the stack",
       {matte_source, cut},
       {"clear", "content_fs", "filter_fs", "gauss_fs", "gauss_fs"}},
      {"an add layer draws straight onto the stack in the add variant",
       {added},
       {"content_fs+add"}},
      {"a shader layer lays itself over the stack in one pass of its own pipeline",
       {picture(),
        shader("user",
               "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return sample_under(uv); }")},
       {"copy", "user_fs"}},
      {"a shader layer that does not build draws nothing",
       {picture(), shader("user", "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return 1; }")},
       {"copy"}},
      {"a gradient, a noise and a shape: one content pass each, the first the stack, a blit for "
       "the others",
       {layer("g", eg::LayerKind::Gradient{}), layer("n", eg::LayerKind::Noise{}),
        layer("s", eg::LayerKind::Shape{})},
       {"content_fs", "content_fs", "blit_fs", "content_fs", "blit_fs"}},
      {"an edge and a textured paint stroke: a content pass, a stamp pass, a blit",
       {layer("edge", eg::LayerKind::Edge{}),
        [] {
          eg::LayerKind::Paint p;
          eg::Stroke s;
          s.brush.tip = eg::BrushTip::chalk;
          s.brush.grain = eg::BrushGrain{};
          s.points = {0.2f, 0.5f, 1, 0, 0, 0.8f, 0.5f, 1, 0, 0};
          p.strokes = {s};
          return layer("paint", p);
        }()},
       {"content_fs", "clear", "paint_fs", "blit_fs"}},
      {"edge glow and choke: a blur both ways, then one combining pass",
       {picture({eg::filter::EdgeGlow{}, eg::filter::Choke{}})},
       {"gauss_fs", "gauss_fs", "filter_fs", "gauss_fs", "gauss_fs", "filter_fs"}},
      {"a wide edge glow reads its blur at the small size it was made at, with no pass stretching "
       "it",
       {picture({eg::filter::EdgeGlow{te::fixed(60)}})},
       {"shrink_fs", "gauss_fs", "gauss_fs", "filter_fs"}},
      {"a glow: the bright parts made at half size, blurred there and added back",
       {picture({eg::filter::Glow{}})},
       {"bright_fs", "gauss_fs", "gauss_fs", "filter_fs"}},
      {"displace by a sibling: the map drawn again for the filter, which reads it",
       {solid("map", "#C08000"), picture({eg::filter::Displace{"map"}})},
       {"content_fs", "content_fs", "filter_fs", "blit_fs"}},
      {"a turned picture: laid as a card through its plane, which becomes the stack",
       {turned},
       {"content_fs"}},
      {"a 3D group: its kids walked in its space, each drawn and laid as a card",
       {in_space},
       {"content_fs", "content_fs", "clear", "blit_fs"}},
      {"a group with its own aspect: its kids on its own canvas, laid centred",
       {layer("square", square)},
       {"content_fs", "content_fs"}},
      {"warp and displace by noise: one pass each (a displacement by noise draws no sibling: the "
       "stack is not cleared for one)",
       {picture({eg::filter::Warp{}, eg::filter::Displace{}})},
       {"filter_fs", "filter_fs"}},
      {"a displacement by a sibling the stack lacks: the stack is cleared, as it may be read",
       {picture({eg::filter::Displace{"missing"}})},
       {"clear", "filter_fs"}},
  };
  for (const auto& c : cases) {
    Recorded r;
    ASSERT_TRUE(r.pass);
    CommandList list;
    EXPECT_EQ(r.run(on_video(clip_effect(c.stack)), list), c.want) << c.what;
  }
}

TEST(EffectPassRecorded, CoarseNoiseIsDrawnSmallerAndShadersAreBuiltOnce) {
  // Features of 120 px at 1080 are 40 px here: a quarter of the size serves. Four octaves
  // halve them three times, to 5 px: full size.
  const struct {
    float scale;
    std::uint8_t detail;
    std::uint32_t width, height;
  } cases[] = {{120, 1, 160, 90}, {36, 1, 320, 180}, {12, 1, W, H}, {120, 4, W, H}};
  for (const auto& c : cases) {
    Recorded r;
    ASSERT_TRUE(r.pass);
    eg::LayerKind::Noise noise;
    noise.scale = te::fixed(c.scale);
    noise.detail = c.detail;
    CommandList list;
    r.run(on_video(clip_effect({layer("n", noise)})), list);
    std::uint32_t smallest = W;
    std::uint32_t smallest_height = H;
    for (std::uint32_t i = 0; i < r.pass->pool_size(); ++i) {
      const auto& t = r.dev.object(r.pass->texture(i).id);
      if (t.width < smallest) {
        smallest = t.width;
        smallest_height = t.height;
      }
    }
    EXPECT_EQ(smallest, c.width) << c.scale << " " << int(c.detail);
    EXPECT_EQ(smallest_height, c.height) << c.scale << " " << int(c.detail);
  }

  // Two layers of one code with different values share a pipeline; a failing code is kept
  // as a failure and not built again in the next frame.
  Recorded r;
  ASSERT_TRUE(r.pass);
  const std::string code =
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return vec4<f32>(u.a); }";
  const std::string bad = "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return 1; }";
  auto stack = std::vector{shader("one", code, {{"a", te::fixed(0.25f)}}),
                           shader("two", code, {{"a", te::fixed(0.75f)}}), shader("bad", bad)};
  for (int frame = 0; frame < 2; ++frame) {
    CommandList list;
    r.run(on_video(clip_effect(stack)), list);
    r.pass->end_frame();
    EXPECT_EQ(r.pass->user_shader_count(), 2u);
  }
  EXPECT_EQ(
      std::ranges::count(r.dev.calls, std::string("create_shader_module effect shader layer")), 1);
}

TEST(EffectPassRecorded, ParticleStampRoomGrowsByPowersOfTwoAndPaintIsBuiltOnce) {
  Recorded r;
  ASSERT_TRUE(r.pass);
  qm_core::model::particles::Particles spray;
  spray.tip = eg::BrushTip::round;
  spray.life = 1;
  te::TransitionEffect e = *clip_effect({});
  // 10 living at 2.05 s at a rate of 10, about 100 at 100; back to 10 keeps the room.
  const struct {
    float rate;
    std::uint32_t room;
  } steps[] = {{10, 64}, {100, 128}, {10, 128}};
  for (const auto& step : steps) {
    spray.rate = step.rate;
    e.stack = {layer("spray", eg::LayerKind::Particles{spray})};
    CommandList list;
    r.run(on_video(std::make_shared<const te::TransitionEffect>(e), 0.5f, 2.05f), list);
    r.pass->end_frame();
    EXPECT_EQ(r.pass->particle_capacity("spray"), step.room) << step.rate;
  }

  // One effect on two pictures in one frame: the stamps are written before either pass runs,
  // so the second draw has a buffer of its own.
  {
    const auto twice = std::make_shared<const te::TransitionEffect>(e);
    const auto before = std::ranges::count(r.dev.calls, std::string("create_buffer particles"));
    CommandList list;
    const std::uint32_t a = r.pass->acquire_texture(W, H);
    r.pass->render_effect(list, on_video(twice, 0.5f, 2.05f), {a, std::nullopt}, W, H, 0);
    r.pass->render_effect(list, on_video(twice, 0.5f, 1.0f), {a, std::nullopt}, W, H, 1);
    r.pass->end_frame();
    EXPECT_EQ(std::ranges::count(r.dev.calls, std::string("create_buffer particles")), before + 1);
  }

  // A paint layer drawn frame after frame builds its stamps once; a frame without it lets them
  // go, and the next frame builds them again.
  eg::LayerKind::Paint paint;
  eg::Stroke stroke;
  stroke.points = {0.1f, 0.5f, 1, 0, 0, 0.9f, 0.5f, 1, 0, 0};
  paint.strokes = {stroke};
  e.stack = {layer("paint", paint)};
  const auto painted = std::make_shared<const te::TransitionEffect>(e);
  const auto builds = r.pass->paint_builds();
  for (int frame = 0; frame < 3; ++frame) {
    CommandList list;
    r.run(on_video(painted), list);
    r.pass->end_frame();
  }
  EXPECT_EQ(r.pass->paint_builds(), builds + 1);
  EXPECT_EQ(r.pass->paint_cached(), 1u);
  CommandList none;
  r.run(on_video(clip_effect({solid("s", "#FFFFFF")})), none);
  r.pass->end_frame();
  EXPECT_EQ(r.pass->paint_cached(), 0u);
  CommandList again;
  r.run(on_video(painted), again);
  EXPECT_EQ(r.pass->paint_builds(), builds + 2);
}

TEST(EffectPassRecorded, TheRecordsCarryOpacityFadeAndFrameSize) {
  Recorded r;
  ASSERT_TRUE(r.pass);
  CommandList list;
  r.run(on_video(clip_effect({solid("s", "#FF0000", 0.5f)}), 0.25f), list);
  ASSERT_EQ(r.pass->records().size(), 1u);
  const Fx& fx = r.pass->records()[0];
  EXPECT_EQ(fx.op.x, 2);
  EXPECT_FLOAT_EQ(fx.op.z, 0.5f);
  EXPECT_EQ(fx.v[0], (Vec4{1, 0, 0, 1}));
  EXPECT_EQ(fx.size, (Vec4{float(W), float(H), float(H) / 1080.0f, 0.25f}));
}

TEST(EffectPassRecorded, LayerRangesMattesAndZeroOpacitySkipLayers) {
  const struct {
    float progress;
    bool drawn;
  } range_cases[] = {{0.2f, true}, {0.8f, true}, {0.19f, false}, {0.81f, false}};
  for (const auto& c : range_cases) {
    auto s = solid("s", "#FF0000");
    s.from = 0.2f;
    s.to = 0.8f;
    Recorded r;
    CommandList list;
    EXPECT_EQ(r.run(on_video(clip_effect({s}), c.progress), list),
              c.drawn ? Passes{"content_fs"} : Passes{"clear"})
        << c.progress;
  }
  // A layer named as a matte is never drawn itself, even when the layer naming it is hidden.
  auto hidden = picture();
  hidden.hidden = true;
  hidden.matte = eg::Matte{"m", eg::MatteMode::Alpha};
  {
    Recorded r;
    CommandList list;
    EXPECT_EQ(r.run(on_video(clip_effect({solid("m", "#FFFFFF"), hidden})), list), Passes{"clear"});
  }
  // Multiply at zero opacity is skipped; stencil alpha at zero opacity still empties the stack.
  {
    Recorded r;
    CommandList list;
    EXPECT_EQ(
        r.run(on_video(clip_effect({picture(), solid("x", "#000", 0, eg::LayerBlend::multiply)})),
              list),
        (Passes{"copy"}));
  }
  {
    Recorded r;
    CommandList list;
    EXPECT_EQ(r.run(on_video(clip_effect(
                        {picture(), solid("x", "#000", 0, eg::LayerBlend::stencil_alpha)})),
                    list),
              (Passes{"copy", "content_fs", "composite_fs"}));
    EXPECT_EQ(r.pass->records().back().v[0].x, 26);
  }
}

TEST(EffectPassRecorded, EffectOpacityCrossFadesFromThePicture) {
  for (const float o : {0.999f, 0.998f}) {
    Recorded r;
    CommandList list;
    auto e = on_video(clip_effect({solid("s", "#FF0000")}));
    e.opacity = o;
    const auto passes = r.run(e, list);
    if (o >= 0.999f) {
      EXPECT_EQ(passes, (Passes{"content_fs"}));
    } else {
      EXPECT_EQ(passes, (Passes{"content_fs", "clear", "blit_fs", "blit_fs"}));
      EXPECT_FLOAT_EQ(r.pass->records().back().v[0].y, 0.998f);
    }
  }
}

TEST(EffectPassRecorded, BlurSizesFollowTheRadius) {
  // radius at 1080 on a 1080-high frame, sigma half of it: none below 0.3 px; up to sigma 2 at
  // full size; above, halved until 2 or less, two halvings to a pass where there are two and
  // a last single one made by the first gaussian pass, the sigma less the halvings' and the
  // stretch's own spread (8 px: one halving, sqrt(16 - 4/6 - 1/4) / 2; 100 px: five,
  // sqrt(2500 - 1024/6 - 341/4) / 32), then stretched back by one more pass. Taps whose weight
  // is under 1/512 of the whole are left out (sigma 2: all 6 kept; 1.94: 5 of 6; 1.48: 4 of 5).
  // `halving_across`: the pass across makes the last halving, reading each tap on its own.
  const struct {
    float radius;
    Passes passes;
    float sigma, taps;
    bool halving_across;
  } cases[] = {
      {0.2f, {"clear", "blit_fs"}, 0, 0, false},
      {4, {"gauss_fs", "gauss_fs"}, 2, 6, false},
      {8, {"gauss_fs", "gauss_fs", "run_fs"}, 1.94186f, 5, true},
      {100, {"shrink_fs", "shrink_fs", "gauss_fs", "gauss_fs", "run_fs"}, 1.48037f, 4, true}};
  for (const auto& c : cases) {
    Recorded r;
    CommandList list;
    const std::uint32_t a = r.pass->acquire_texture(1920, 1080);
    const std::uint32_t out = r.pass->render_effect(
        list, on_video(clip_effect({picture({eg::filter::Blur{te::fixed(c.radius)}})})),
        {a, std::nullopt}, 1920, 1080, 0);
    EXPECT_EQ(r.passes(list), c.passes) << c.radius;
    EXPECT_NE(out, a) << c.radius;
    std::vector<const Fx*> gaussians;
    for (const Fx& fx : r.pass->records())
      if (fx.op.x == 1) gaussians.push_back(&fx);
    if (c.sigma == 0) {
      EXPECT_TRUE(gaussians.empty());
      continue;
    }
    ASSERT_EQ(gaussians.size(), 2u) << c.radius;
    for (const Fx* gaussian : gaussians) {
      EXPECT_NEAR(gaussian->op.y, c.sigma, 1e-4) << c.radius;
      EXPECT_FLOAT_EQ(gaussian->op.z, c.taps) << c.radius;
      const bool own_taps = c.halving_across && gaussian == gaussians.front();
      EXPECT_EQ(gaussian->v[0].w, own_taps ? c.taps : std::ceil(c.taps / 2)) << c.radius;
      // The weights: the centre and both sides of each pair sum to one.
      float total = gaussian->v[0].z;
      for (int k = 0; k < int(gaussian->v[0].w); ++k)
        total += 2 * (&gaussian->v[1 + k / 2].x)[2 * (k % 2) + 1];
      EXPECT_NEAR(total, 1, 1e-5) << c.radius;
    }
  }
}

// A directional blur of 32 px or more at 1080 (its 32 samples a frame pixel or more apart)
// reads its picture halved, from 128 px quartered (one pass of the two halvings), and is left
// small, stretched back by the pass after it; a shorter one draws at full size. Lengths are px
// at 1080 on a 1080-high frame.
TEST(EffectPassRecorded, ALongDirectionalBlurReadsItsPictureHalved) {
  const struct {
    float length;
    Passes passes;
  } cases[] = {{16, {"filter_fs"}},
               {32, {"copy_fs", "filter_fs", "run_fs"}},
               {-127, {"copy_fs", "filter_fs", "run_fs"}},
               {-160, {"shrink_fs", "filter_fs", "run_fs"}}};
  for (const auto& c : cases) {
    Recorded r;
    CommandList list;
    const std::uint32_t a = r.pass->acquire_texture(1920, 1080);
    eg::filter::DirectionalBlur streak;
    streak.length = te::fixed(c.length);
    const std::uint32_t out = r.pass->render_effect(
        list, on_video(clip_effect({picture({streak})})), {a, std::nullopt}, 1920, 1080, 0);
    EXPECT_EQ(r.passes(list), c.passes) << c.length;
    EXPECT_NE(out, a) << c.length;
  }
}

// A filter whose numbers leave every pixel as it is draws no pass: a chroma split, a
// displacement, a warp, a directional or radial blur of nothing; the same filters with a length
// or an amount draw one each.
TEST(EffectPassRecorded, FiltersThatChangeNothingDrawNothing) {
  namespace f = eg::filter;
  auto filter_passes = [](std::vector<eg::Filter> filters) {
    Recorded r;
    CommandList list;
    const std::uint32_t a = r.pass->acquire_texture(W, H);
    r.pass->render_effect(list, on_video(clip_effect({picture(std::move(filters))})),
                          {a, std::nullopt}, W, H, 0);
    return std::ranges::count(r.passes(list), std::string("filter_fs"));
  };
  f::Displace still;
  still.amount = te::fixed(0);
  f::Warp unbent;
  unbent.amount = te::fixed(0);
  f::RadialBlur unspun;
  unspun.amount = te::fixed(0);
  EXPECT_EQ(filter_passes({f::Chroma{te::fixed(0), te::fixed(30)}, still, unbent, unspun,
                           f::DirectionalBlur{te::fixed(0), te::fixed(0)}}),
            0);
  f::Displace moved;
  moved.amount = te::fixed(12);
  f::Warp bent;
  bent.amount = te::fixed(0.3f);
  f::RadialBlur spun;
  spun.amount = te::fixed(0.2f);
  EXPECT_EQ(filter_passes({f::Chroma{te::fixed(8), te::fixed(30)}, moved, bent, spun,
                           f::DirectionalBlur{te::fixed(0), te::fixed(12)}}),
            5);
}

// Picture A can be handed over already halved only when the stack's first blur is the one
// thing that reads it: the first filter of the only layer showing A, flat and unmoved, with
// nothing else (a shader, a matte or a displacement map drawn from it, the effect's fade or
// cover) reading A. Radii are px at 1080 on a 360-line frame: sigma 6, 3, 10 and 1.5.
TEST(EffectPassRecorded, OnlyAFirstBlurThatAloneReadsPictureATakesItHalved) {
  namespace f = eg::filter;
  const auto blur = [](float radius) { return eg::Filter{f::Blur{te::fixed(radius)}}; };
  f::Color graded;
  graded.contrast = te::fixed(1.2f);
  auto moved = picture({blur(36)});
  moved.transform.x = te::fixed(0.01f);
  auto hidden = picture({blur(36)});
  hidden.hidden = true;
  auto later = picture({blur(36)});
  later.from = 0.6f;
  auto switched_off = picture({graded, blur(36)});
  switched_off.filters[0].off = true;
  auto matted = picture({blur(36)});
  matted.matte = eg::Matte{"shape", eg::MatteMode::Alpha};
  auto cut_by_picture = solid("cut", "#FFFFFF");
  cut_by_picture.matte = eg::Matte{"picture", eg::MatteMode::Alpha};
  auto displaced = solid("displaced", "#FFFFFF");
  displaced.filters.push_back({f::Displace{"picture"}, false});
  eg::LayerKind::Clip incoming_clip;
  incoming_clip.clip = te::EffectClip::incoming;
  auto incoming = layer("incoming", incoming_clip);
  eg::LayerKind::Clip earlier_clip;
  earlier_clip.time.offset = -500'000;
  eg::LayerKind::Group group;
  group.layers = {layer("inner", eg::LayerKind::Clip{})};
  const auto under =
      shader("under", "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return sample_under(uv); }");
  const auto reads_a =
      shader("reads", "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return sample_a(uv); }");
  struct Case {
    const char* name;
    std::vector<eg::EffectGraphLayer> stack;
    int halvings;
    float opacity = 1;
    bool no_fade = false, cover = false;
  };
  const Case cases[] = {
      {"a wide blur", {picture({blur(36)})}, 2},
      {"a blur halved once", {picture({blur(18)})}, 1},
      {"a wider blur, three halvings: the last left to the gaussian", {picture({blur(60)})}, 2},
      {"a blur made at full size", {picture({blur(9)})}, 0},
      {"a grade before the blur", {picture({graded, blur(36)})}, 0},
      {"a filter switched off before it", {switched_off}, 2},
      {"the picture moved", {moved}, 0},
      {"the picture hidden", {hidden}, 0},
      {"the picture out of its range", {later}, 0},
      {"a layer under it", {solid("under", "#336699"), picture({blur(36)})}, 2},
      {"a shader over it reading the stack", {picture({blur(36)}), under}, 2},
      {"a shader over it reading A", {picture({blur(36)}), reads_a}, 0},
      {"a second layer showing A", {picture({blur(36)}), layer("again", eg::LayerKind::Clip{})}, 0},
      {"A shown in a group too", {picture({blur(36)}), layer("group", group)}, 0},
      {"B and the clip at another moment beside it",
       {incoming, layer("earlier", earlier_clip), picture({blur(36)})},
       2},
      {"cut by a matte", {solid("shape", "#FFFFFF"), matted}, 0},
      {"the matte of another layer", {picture({blur(36)}), cut_by_picture}, 0},
      {"the map of a displacement", {picture({blur(36)}), displaced}, 0},
      {"the effect faded from A", {picture({blur(36)})}, 0, 0.5f},
      {"the effect faded from nothing", {picture({blur(36)})}, 2, 0.5f, true},
      {"the effect kept where A has alpha", {picture({blur(36)})}, 0, 1, false, true},
  };
  for (const auto& c : cases) {
    auto e = on_video(clip_effect(c.stack));
    e.opacity = c.opacity;
    e.no_fade_picture = c.no_fade;
    e.cover = c.cover;
    EXPECT_EQ(EffectPass::first_blur_halvings(e, W, H), c.halvings) << c.name;
  }
}

// Given A already halved, the blur starts from it: the same passes and gaussians as from the
// whole picture but for the halvings, and a result of the frame's size.
TEST(EffectPassRecorded, ABlurOfPictureAAlreadyHalvedSkipsThoseHalvings) {
  const struct {
    float radius;
    std::uint32_t halvings;
  } cases[] = {{18, 1}, {36, 2}, {60, 2}};
  for (const auto& c : cases) {
    auto e = on_video(clip_effect({picture({eg::filter::Blur{te::fixed(c.radius)}})}));
    ASSERT_EQ(EffectPass::first_blur_halvings(e, W, H), int(c.halvings)) << c.radius;
    std::vector<Fx> gaussians[2];
    Passes passes[2];
    for (int halved = 0; halved < 2; ++halved) {
      Recorded r;
      CommandList list;
      const std::uint32_t side = halved ? c.halvings : 0;
      EffectInputs in{r.pass->acquire_texture(W >> side, H >> side)};
      in.a_halvings = int(side);
      const std::uint32_t out = r.pass->render_effect(list, e, in, W, H, 0);
      passes[halved] = r.passes(list);
      for (const Fx& fx : r.pass->records())
        if (fx.op.x == 1) gaussians[halved].push_back(fx);
      // The result is the frame's size, not the small picture's.
      const auto& result = r.dev.object(r.pass->texture(out).id);
      EXPECT_EQ(std::vector({result.width, result.height}), std::vector({W, H})) << c.radius;
    }
    Passes without = passes[0];
    std::erase(without, "shrink_fs");
    ASSERT_EQ(gaussians[0].size(), 2u);
    if (c.halvings == 1) {
      // The lone halving, made by the first gaussian pass from the whole picture (each tap read
      // on its own), is made already: its taps are paired.
      EXPECT_EQ(passes[0], passes[1]) << c.radius;
      EXPECT_NE(gaussians[0][0].v[0].w, gaussians[1][0].v[0].w) << c.radius;
    } else {
      EXPECT_EQ(passes[1], without) << c.radius;
      EXPECT_NE(passes[0], without) << c.radius;
      // A third halving is still the first gaussian pass's.
      EXPECT_EQ(gaussians[0][0].v[0].w, gaussians[1][0].v[0].w) << c.radius;
    }
    ASSERT_EQ(gaussians[1].size(), 2u) << c.radius;
    for (int k = 0; k < 2; ++k) {
      EXPECT_FLOAT_EQ(gaussians[1][std::size_t(k)].op.y, gaussians[0][std::size_t(k)].op.y)
          << c.radius;
      EXPECT_FLOAT_EQ(gaussians[1][std::size_t(k)].v[0].x, gaussians[0][std::size_t(k)].v[0].x)
          << c.radius;
      EXPECT_FLOAT_EQ(gaussians[1][std::size_t(k)].v[0].y, gaussians[0][std::size_t(k)].v[0].y)
          << c.radius;
    }
  }
}

// A glow over a blur left small makes its bright parts at the blur's size when its own
// halvings reach it, and at half the layer's size otherwise.
TEST(EffectPassRecorded, AGlowOverABlurLeftSmallMakesItsBrightPartsAtTheBlursSize) {
  eg::filter::Color paler;
  paler.saturation = te::fixed(0.5f);
  const eg::Filter wide_glow = eg::filter::Glow{te::fixed(0.6f), te::fixed(120)};
  const struct {
    const char* what;
    std::vector<eg::Filter> filters;
    std::uint32_t width, height;
  } cases[] = {
      {"a wide glow over a blur made at an eighth",
       {eg::filter::Blur{te::fixed(60)}, paler, wide_glow},
       W / 8,
       H / 8},
      {"a narrow glow over the same blur",
       {eg::filter::Blur{te::fixed(60)}, paler, eg::filter::Glow{}},
       W / 2,
       H / 2},
      {"a wide glow with no blur before it", {paler, wide_glow}, W / 2, H / 2},
  };
  for (const auto& c : cases) {
    Recorded r;
    CommandList list;
    r.run(on_video(clip_effect({picture(c.filters)})), list);
    // The render pass whose record is the bright parts of the run (kind 20), and its target.
    std::optional<std::uint32_t> target;
    for (const auto& d : r.drawn(list))
      if (d.record.op.x == 20) target = d.target;
    ASSERT_TRUE(target.has_value()) << c.what;
    const auto& made = r.dev.object(r.pass->texture(*target).id);
    EXPECT_EQ(made.width, c.width) << c.what;
    EXPECT_EQ(made.height, c.height) << c.what;
  }
}

// A glow over a blur left small, its own blur no larger, is added at the blur's size together
// with the run's steps before a last grain, kept over full scale by what the grain may take off
// ("over"); the full-size pass then stretches that one picture and lays the grain over it.
// Where the glow's blur is larger, a colour step follows the grain, the grain is strong, or
// there is no small picture, the run and the add stay in one full-size pass.
TEST(EffectPassRecorded, AGlowIsAddedAtTheSizeOfTheBlurItFollowsWhenItsOwnIsNoLarger) {
  eg::filter::Color paler;
  paler.saturation = te::fixed(0.5f);
  const eg::Filter blur = eg::filter::Blur{te::fixed(60)}, grain = eg::filter::Grain{};
  const eg::Filter wide_glow = eg::filter::Glow{te::fixed(0.6f), te::fixed(60)};
  const struct {
    const char* what;
    std::vector<eg::Filter> filters;
    std::vector<std::string> want;  // each run or add pass: kind, target size, its steps' kinds
  } cases[] = {
      {"a colour, grain and a wide glow over the blur",
       {blur, paler, grain, wide_glow},
       {"22 80x45 12 over 1.1", "18 640x360 14 over 1.1"}},
      {"a wide glow straight over the blur", {blur, wide_glow}, {"21 80x45", "18 640x360"}},
      {"per-pixel filters after the glow join its grain at full size",
       {blur, grain, wide_glow, paler},
       {"22 80x45 over 1.1", "18 640x360 14 12 over 1.1"}},
      {"a strong grain",
       {blur, paler, eg::filter::Grain{te::fixed(1)}, wide_glow},
       {"21 640x360 12 14"}},
      {"a second glow reads the first one's sum once the grain has been laid over it",
       {blur, grain, wide_glow, wide_glow},
       {"22 80x45 over 1.1", "18 640x360 14 over 1.1"}},
      {"a narrow glow, its blur larger than the picture",
       {blur, paler, grain, eg::filter::Glow{}},
       {"21 640x360 12 14"}},
      {"a colour after the grain would change the glow",
       {blur, grain, paler, wide_glow},
       {"21 640x360 14 12"}},
      {"no blur: no small picture", {paler, grain, wide_glow}, {"21 640x360 12 14"}},
  };
  for (const auto& c : cases) {
    Recorded r;
    ASSERT_TRUE(r.pass);
    CommandList list;
    r.run(on_video(clip_effect({picture(c.filters)})), list);
    std::vector<std::string> runs;
    for (const auto& [rec, target] : r.drawn(list)) {
      if (rec.op.x != 18 && rec.op.x != 21 && rec.op.x != 22) continue;
      std::string line = fmt::format("{}", int(rec.op.x));
      if (target) {
        const auto& made = r.dev.object(r.pass->texture(*target).id);
        line += fmt::format(" {}x{}", made.width, made.height);
      }
      for (int k = 0; k < int(rec.v[0].x); ++k)
        line += fmt::format(" {}", int(rec.v[std::size_t(1 + 4 * k)].x));
      if (rec.v[26].x > 0) line += fmt::format(" over {:g}", rec.v[26].x);
      runs.push_back(line);
    }
    EXPECT_EQ(runs, c.want) << c.what;
  }
}

// Laid plainly over nothing, the first layer's own pass clears the stack, or the layer's own
// picture becomes it: no separate clear, no blit.
TEST(EffectPassRecorded, TheFirstLayerOverNothingClearsTheStackOrBecomesIt) {
  {
    Recorded r;
    CommandList list;
    const std::uint32_t a = r.pass->acquire_texture(W, H);
    const std::uint32_t out = r.pass->render_effect(
        list, on_video(clip_effect({solid("s", "#FF0000", 0.5f)})), {a, std::nullopt}, W, H, 0);
    const auto begin = std::ranges::find_if(list.commands, [](const auto& c) {
      return std::holds_alternative<cmd::BeginRenderPass>(c);
    });
    ASSERT_NE(begin, list.commands.end());
    EXPECT_EQ(std::get<cmd::BeginRenderPass>(*begin).load, LoadOp::Clear);
    EXPECT_EQ(std::get<cmd::BeginRenderPass>(*begin).target.id, r.pass->view(out).id);
  }
  {
    Recorded r;
    CommandList list;
    const std::uint32_t a = r.pass->acquire_texture(W, H);
    const std::uint32_t out = r.pass->render_effect(
        list, on_video(clip_effect({picture({eg::filter::Blur{te::fixed(6)}})})), {a, std::nullopt},
        W, H, 0);
    const cmd::BeginRenderPass* last = nullptr;
    for (const auto& c : list.commands)
      if (const auto* b = std::get_if<cmd::BeginRenderPass>(&c)) {
        EXPECT_EQ(b->load, LoadOp::Clear);
        last = b;
      }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->target.id, r.pass->view(out).id);
  }
}

// Drawn over the frame, an effect whose last pass writes its whole result from a cleared start
// has that pass draw straight over the frame (loading it, blending over it) in place of a
// separate present; any other ends with the present.
TEST(EffectPassRecorded, TheLastPassDrawsOverTheFrameWhenItWritesTheWholeResult) {
  eg::filter::Color paler;
  paler.saturation = te::fixed(0.5f);
  const auto user = shader(
      "user", "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return sample_under(uv) * 0.5; }");
  const struct {
    const char* what;
    std::vector<eg::EffectGraphLayer> stack;
    float opacity;
    const char* onto;  // the entry of the pass drawn over the frame; none: a present
  } cases[] = {
      {"a blur's last gaussian pass", {picture({eg::filter::Blur{te::fixed(4)}})}, 1, "gauss_fs"},
      {"a run of per-pixel filters", {picture({paler, eg::filter::Grain{}})}, 1, "run_fs"},
      {"a shader layer over the stack", {picture(), user}, 1, "user_fs"},
      {"an add layer over nothing (over a cleared stack it is the layer as it is)",
       {solid("s", "#FF0000", 0.7f, eg::LayerBlend::add)},
       1,
       "content_fs"},
      {"a layer blitted onto the stack loads it",
       {picture(), layer("g", eg::LayerKind::Gradient{})},
       1,
       nullptr},
      {"the cross-fade of a see-through effect blits", {picture({paler})}, 0.5f, nullptr},
      {"an empty stack is only cleared", {}, 1, nullptr},
  };
  for (const auto& c : cases) {
    Recorded r;
    ASSERT_TRUE(r.pass);
    const Texture frame = r.dev.create_texture({.label = "frame",
                                                .width = W,
                                                .height = H,
                                                .format = TextureFormat::Rgba8Unorm,
                                                .usage = texture_usage::RenderAttachment});
    const TextureView target = r.dev.create_view(frame, {});
    CommandList list;
    auto e = on_video(clip_effect(c.stack));
    e.opacity = c.opacity;
    const std::uint32_t a = r.pass->acquire_texture(W, H);
    r.pass->draw_onto(list, e, {a, std::nullopt}, W, H, 0, target);
    // Each pass onto the frame: its entry, whether it loads, whether it blends over.
    struct Onto {
      std::string entry;
      bool load = false, over = false;
    };
    std::vector<Onto> onto;
    bool open = false;
    for (const auto& cmd_ : list.commands) {
      if (const auto* b = std::get_if<cmd::BeginRenderPass>(&cmd_)) {
        open = b->target.id == target.id;
        if (open) onto.push_back({"", b->load == LoadOp::Load, false});
      } else if (const auto* p = std::get_if<cmd::SetPipeline>(&cmd_); p && open) {
        const auto& desc = r.dev.object(p->pipeline.id).pipeline;
        onto.back().entry = desc.fragment_entry;
        onto.back().over = desc.blend && desc.blend->color.src == BlendFactor::One &&
                           desc.blend->color.dst == BlendFactor::OneMinusSrcAlpha;
      }
    }
    ASSERT_EQ(onto.size(), 1u) << c.what;
    EXPECT_EQ(onto[0].entry, c.onto ? c.onto : "present_fs") << c.what;
    EXPECT_TRUE(onto[0].load) << c.what;
    EXPECT_TRUE(onto[0].over) << c.what;
  }
}

// A point pass runs an entry written for its run of filters alone, in their order: built on
// the run's first use, then reused; the same filters in another order are another entry.
TEST(EffectPassRecorded, EachRunOfFiltersDrawsWithAnEntryOfItsOwn) {
  eg::filter::Color paler;
  paler.saturation = te::fixed(0.5f);
  const eg::Filter grain = eg::filter::Grain{};
  Recorded r;
  ASSERT_TRUE(r.pass);
  // The run pass's pipeline and its entry's body (what follows its opening line).
  auto run_of = [&](std::vector<eg::Filter> filters) -> std::pair<std::uint32_t, std::string> {
    CommandList list;
    r.run(on_video(clip_effect({picture(std::move(filters))})), list);
    r.pass->end_frame();
    for (const auto& c : list.commands)
      if (const auto* p = std::get_if<cmd::SetPipeline>(&c)) {
        const auto& desc = r.dev.object(p->pipeline.id).pipeline;
        if (desc.fragment_entry != "run_fs") continue;
        const std::string& source = r.dev.object(desc.module.id).source;
        const auto at = source.rfind("void run_fs() {");
        return {p->pipeline.id, at == std::string::npos ? "" : source.substr(at)};
      }
    return {0, ""};
  };
  // A picture the frame's size is read texel by texel; the colour step holds only its
  // saturation (part 4), the one part not the identity.
  const auto first = run_of({paler, grain});
  ASSERT_NE(first.first, 0u);
  const auto colour = first.second.find("colour_straight(s, 2, 4)"),
             grained = first.second.find("grain_straight(s, px, 6)");
  EXPECT_NE(first.second.find("straight(texel0())"), std::string::npos) << first.second;
  EXPECT_NE(colour, std::string::npos) << first.second;
  EXPECT_NE(grained, std::string::npos) << first.second;
  EXPECT_LT(colour, grained) << first.second;
  EXPECT_EQ(first.second.find("levels_straight"), std::string::npos) << first.second;
  EXPECT_EQ(run_of({paler, grain}).first, first.first) << "the same run: the same entry";
  const auto swapped = run_of({grain, paler});
  EXPECT_NE(swapped.first, first.first);
  EXPECT_LT(swapped.second.find("grain_straight(s, px, 2)"),
            swapped.second.find("colour_straight(s, 6, 4)"))
      << swapped.second;
  // Numbers that make another part count: another entry holding it too (hue, 8; invert, 32).
  eg::filter::Color turned = paler;
  turned.hue = te::fixed(30);
  turned.invert = true;
  const auto hue = run_of({turned});
  EXPECT_NE(hue.first, run_of({paler}).first);
  EXPECT_NE(hue.second.find("colour_straight(s, 0, 44)"), std::string::npos) << hue.second;
  // Over a blur left small, the picture is read filtered, stretched to the layer.
  EXPECT_NE(run_of({eg::filter::Blur{te::fixed(60)}, paler}).second.find("straight(tex0(v_uv))"),
            std::string::npos);
}

// Filter passes, the glow's bright parts and blits draw with entries built for what they do
// (the software rasteriser runs every branch a shader holds): a filter's entry holds its one
// kind; a picture read where each pixel falls on the texels under it (the target's size, or
// twice it for the bright parts made at half size) is fetched, not filtered; a blit without a
// matte reads none. The defines an entry was built with, by entry.
TEST(EffectPassRecorded, FilterPassesAndBlitsDrawWithEntriesBuiltForThem) {
  Recorded r;
  ASSERT_TRUE(r.pass);
  auto entries_of = [&](std::vector<eg::EffectGraphLayer> stack) {
    CommandList list;
    r.run(on_video(clip_effect(std::move(stack))), list);
    r.pass->end_frame();
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& c : list.commands)
      if (const auto* p = std::get_if<cmd::SetPipeline>(&c)) {
        const auto& desc = r.dev.object(p->pipeline.id).pipeline;
        const std::string& source = r.dev.object(desc.module.id).source;
        std::string defines;
        for (const char* d : {"QM_KIND 6", "QM_KIND 13", "QM_TEXEL", "QM_NO_MATTE"})
          if (source.find(std::string("#define ") + d + "\n") != std::string::npos)
            defines += std::string(defines.empty() ? "" : ", ") + d;
        found.emplace_back(desc.fragment_entry, defines);
      }
    return found;
  };
  auto has = [](const auto& found, const std::string& entry, const std::string& defines) {
    return std::ranges::find(found, std::pair(entry, defines)) != found.end();
  };
  const auto glow = entries_of({picture({eg::filter::Glow{te::fixed(0.5f), te::fixed(36)}})});
  EXPECT_TRUE(has(glow, "bright_fs", "QM_TEXEL")) << "the bright parts at half size";
  EXPECT_TRUE(has(glow, "filter_fs", "QM_KIND 6, QM_TEXEL")) << "the glow added back";
  const auto split = entries_of({picture({eg::filter::Chroma{te::fixed(12), te::fixed(0)}})});
  EXPECT_TRUE(has(split, "filter_fs", "QM_KIND 13, QM_TEXEL"));
  const auto blit = entries_of({picture(), layer("g", eg::LayerKind::Gradient{})});
  EXPECT_TRUE(has(blit, "blit_fs", "QM_TEXEL, QM_NO_MATTE"));
  for (const auto& found : {glow, split, blit})
    for (const auto& [entry, defines] : found)
      EXPECT_TRUE(entry != "filter_fs" || !defines.empty()) << "every filter pass has its kind";
}

// Content passes draw with the content entry built for their kind alone, one per kind and
// blend: two solids laid over the stack share one; a gradient drawn apart has its own.
TEST(EffectPassRecorded, ContentPassesDrawWithTheEntryOfTheirKind) {
  Recorded r;
  ASSERT_TRUE(r.pass);
  CommandList list;
  r.run(on_video(clip_effect({solid("a", "#FF0000", 0.5f), layer("g", eg::LayerKind::Gradient{}),
                              solid("b", "#00FF00", 0.5f)})),
        list);
  std::vector<std::pair<std::uint32_t, std::string>> content;  // pipeline, its kind's line
  for (const auto& c : list.commands)
    if (const auto* p = std::get_if<cmd::SetPipeline>(&c)) {
      const auto& desc = r.dev.object(p->pipeline.id).pipeline;
      if (desc.fragment_entry != "content_fs") continue;
      const std::string& source = r.dev.object(desc.module.id).source;
      const auto at = source.find("#define QM_KIND ");
      content.emplace_back(p->pipeline.id, at == std::string::npos
                                               ? ""
                                               : source.substr(at, source.find('\n', at) - at));
    }
  ASSERT_EQ(content.size(), 3u);
  EXPECT_EQ(content[0].second, "#define QM_KIND 2");
  EXPECT_EQ(content[1].second, "#define QM_KIND 3");
  EXPECT_EQ(content[2].first, content[0].first);
  EXPECT_NE(content[1].first, content[0].first);
}

TEST(EffectPassRecorded, GrainChangesTwentyFourTimesASecond) {
  const struct {
    float seconds, seed;
  } cases[] = {{1.0f, 24}, {1.04f, 24}, {1.05f, 25}};
  for (const auto& c : cases) {
    Recorded r;
    CommandList list;
    r.run(on_video(clip_effect({picture({eg::filter::Grain{}})}), 0.5f, c.seconds), list);
    const auto grain =
        std::ranges::find_if(r.pass->records(), [](const Fx& fx) { return fx.op.x == 14; });
    ASSERT_NE(grain, r.pass->records().end());
    EXPECT_EQ(grain->v[0].z, c.seed) << c.seconds;
  }
}

TEST(EffectPassRecorded, NumbersFromAFileAreFiniteAndInRangeBeforeTheGpu) {
  eg::filter::Color color;
  color.brightness = te::fixed(NAN);
  color.contrast = te::fixed(1e30f);
  color.hue = te::fixed(INFINITY);
  eg::filter::Blur blur{te::fixed(1e9f)};
  auto s = solid("s", "#FF0000");
  s.opacity = te::fixed(NAN);  // shows nothing rather than a NaN fade
  Recorded r;
  CommandList list;
  auto e = on_video(clip_effect({picture({color, blur}), s}), NAN, INFINITY);
  e.opacity = NAN;
  r.run(e, list);
  ASSERT_FALSE(r.pass->records().empty());
  for (const Fx& fx : r.pass->records()) {
    const float* f = &fx.op.x;
    for (std::size_t i = 0; i < sizeof(Fx) / sizeof(float); ++i)
      ASSERT_TRUE(std::isfinite(f[i])) << "float " << i << " of a record";
  }
  const auto color_pass =
      std::ranges::find_if(r.pass->records(), [](const Fx& fx) { return fx.op.x == 12; });
  ASSERT_NE(color_pass, r.pass->records().end());
  EXPECT_EQ(color_pass->v[0].x, 0);  // brightness: not a number gives its neutral value
  EXPECT_EQ(color_pass->v[0].y, 100);  // contrast held to its range
  EXPECT_EQ(color_pass->v[0].w, 0);  // hue
  for (const Fx& fx : r.pass->records()) {
    if (fx.op.x == 1) {
      EXPECT_LE(fx.v[0].w, 32);  // blur taps stay bounded
    }
  }
}

TEST(EffectPassRecorded, ThePoolReusesFreedTexturesAndSlotsKeepTheirResults) {
  Recorded r;
  const auto first = r.pass->acquire_texture(1920, 1080);
  const auto second = r.pass->acquire_texture(1920, 1080);
  EXPECT_NE(first, second);
  r.pass->release(first);
  EXPECT_EQ(r.pass->acquire_texture(1920, 1080), first);
  const auto odd = r.pass->acquire_texture(0, 5);
  EXPECT_EQ(r.dev.object(r.pass->texture(odd).id).width, 1u);

  // Two effects of one frame keep two results until a frame without them ends.
  CommandList list;
  const auto a = r.pass->acquire_texture(W, H);
  const auto one =
      r.pass->render_effect(list, on_video(clip_effect({solid("s", "#FF0000")})), {a, {}}, W, H, 0);
  const auto two =
      r.pass->render_effect(list, on_video(clip_effect({solid("s", "#00FF00")})), {a, {}}, W, H, 1);
  EXPECT_NE(one, two);
  r.pass->end_frame();
  EXPECT_TRUE(r.pass->in_use(one));
  EXPECT_TRUE(r.pass->in_use(two));
  CommandList next;
  r.pass->render_effect(next, on_video(clip_effect({})), {}, W, H, 0);
  r.pass->end_frame();
  EXPECT_FALSE(r.pass->in_use(two));
}

TEST(EffectPassRecorded, SixteenFilmLooksAFrameThenPlainCopies) {
  std::vector<eg::EffectGraphLayer> stack{picture()};
  for (int i = 0; i < 17; ++i)
    stack.push_back(layer("film" + std::to_string(i), eg::LayerKind::Film{}));
  Recorded r;
  CommandList list;
  const auto passes = r.run(on_video(clip_effect(stack)), list);
  EXPECT_EQ(std::ranges::count(passes, std::string("film_fs")), 16);
  // The picture copied into the stack, then one copy for each look.
  EXPECT_EQ(std::ranges::count(passes, std::string("copy")), 1 + 16);
  // The seventeenth: a copy pass of the stack below (filter kind 2), no look.
  EXPECT_EQ(r.pass->records()[r.pass->records().size() - 2].op.x, 2);
}

// A picture of w x h in one colour (straight RGBA bytes) written as a PNG by cairo.
std::string png_of(const std::filesystem::path& dir, const std::string& name, int w, int h,
                   std::array<double, 4> rgba) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3]);
  cairo_paint(cr);
  cairo_destroy(cr);
  const auto path = (dir / name).string();
  EXPECT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
  return path;
}

// Rows of a tip layer holding anything, as (first, last); (-1, -1) when blank.
std::pair<int, int> covered_rows(const std::vector<std::uint8_t>& layer) {
  int first = -1, last = -1;
  for (int row = 0; row < 256; ++row)
    for (int col = 0; col < 256; ++col)
      if (layer[std::size_t(row) * 256 + col]) {
        if (first < 0) first = row;
        last = row;
        break;
      }
  return {first, last};
}

TEST(EffectPassRecorded, PictureTipsAreFittedCentredAndReadByShapeOrBrightness) {
  const auto dir = compositor::testing::work_dir();
  const struct {
    const char* what;
    std::string path;
    std::pair<int, int> rows;
    int middle;  // the byte at the layer's middle
  } cases[] = {
      {"an opaque white picture gives its brightness",
       png_of(dir, "white.png", 8, 8, {1, 1, 1, 1}),
       {0, 255},
       255},
      {"an opaque mid grey", png_of(dir, "grey.png", 8, 8, {0.5, 0.5, 0.5, 1}), {0, 255}, 128},
      {"an opaque black picture is an empty tip",
       png_of(dir, "black.png", 8, 8, {0, 0, 0, 1}),
       {-1, -1},
       0},
      {"a see-through picture gives its shape",
       png_of(dir, "clear.png", 8, 8, {0, 0, 0, 0.6}),
       {0, 255},
       153},
      {"1000 x 10 is fitted to 256 x 3 at row 126",
       png_of(dir, "wide.png", 1000, 10, {1, 1, 1, 1}),
       {126, 128},
       255},
      {"2 x 1 is fitted to 256 x 128 at row 64",
       png_of(dir, "two.png", 2, 1, {1, 1, 1, 1}),
       {64, 191},
       255},
      {"a missing file is a blank layer", (dir / "absent.png").string(), {-1, -1}, 0},
  };
  for (const auto& c : cases) {
    const auto layer = EffectPass::picture_tip(c.path);
    ASSERT_EQ(layer.size(), 256u * 256u) << c.what;
    EXPECT_EQ(covered_rows(layer), c.rows) << c.what;
    EXPECT_NEAR(layer[128 * 256 + 128], c.middle, 1) << c.what;
  }
}

TEST(EffectPassRecorded, TheBrushAtlasIsRebuiltOnlyWhenItsPictureTipsChange) {
  Recorded r;
  ASSERT_TRUE(r.pass);
  const auto builds = [&] {
    return std::ranges::count(r.dev.calls, std::string("create_texture brush tips"));
  };
  EXPECT_EQ(r.pass->brush_atlas_builds(), 0u);
  r.pass->ensure_brush_atlas({});
  r.pass->ensure_brush_atlas({});
  EXPECT_EQ(r.pass->brush_tip_layers(), 14u);
  EXPECT_EQ(builds(), 1);
  EXPECT_EQ(std::ranges::count(r.dev.calls, std::string("create_texture brush grains")), 1);
  const std::vector<std::string> three{"a.png", "b.png", "c.png"};
  r.pass->ensure_brush_atlas(three);
  r.pass->ensure_brush_atlas(three);
  EXPECT_EQ(r.pass->brush_tip_layers(), 17u);
  EXPECT_EQ(builds(), 2);
  r.pass->ensure_brush_atlas({"a.png", "B.png", "c.png"});
  EXPECT_EQ(builds(), 3);
  // Two layers passing different lists rebuild at every call.
  for (int i = 0; i < 2; ++i) {
    r.pass->ensure_brush_atlas({"a.png"});
    r.pass->ensure_brush_atlas(three);
  }
  EXPECT_EQ(builds(), 7);
  EXPECT_EQ(r.pass->brush_atlas_builds(), 7u);
  r.pass->end_frame();
}

TEST(EffectPassRecorded, PaintAndParticlesBindTheAtlasOfTheEffectsPictureTips) {
  Recorded r;
  ASSERT_TRUE(r.pass);
  // The effect's assets in their order, those a stroke names as its tip; a name used twice and
  // an asset no stroke names are left out.
  eg::LayerKind::Paint paint;
  eg::Stroke a, b, c;
  a.brush.tip_asset = "leaf";
  b.brush.tip_asset = "star";
  c.brush.tip_asset = "leaf";
  for (auto* s : {&a, &b, &c}) s->points = {0.2f, 0.5f, 1, 0, 0, 0.8f, 0.5f, 1, 0, 0};
  paint.strokes = {a, b, c};
  eg::LayerKind::Group group;
  group.layers = {layer("paint", paint)};
  qm_core::model::particles::Particles spray;
  spray.tip = eg::BrushTip::glint;
  spray.rate = 10;
  te::TransitionEffect e =
      *clip_effect({layer("group", group), layer("spray", eg::LayerKind::Particles{spray})});
  e.assets = {{"star", eg::AssetKind::image, "star.png", {}, {}},
              {"unused", eg::AssetKind::image, "unused.png", {}, {}},
              {"leaf", eg::AssetKind::image, "leaf.png", {}, {}},
              {"star", eg::AssetKind::image, "star-again.png", {}, {}}};
  const auto tips = EffectPass::picture_tips(&e);
  EXPECT_EQ(tips.names, (std::vector<std::string>{"star", "leaf"}));
  EXPECT_EQ(tips.paths, (std::vector<std::string>{"star.png", "leaf.png"}));
  EXPECT_TRUE(undrawn_parts(e.stack).empty());

  CommandList list;
  r.run(on_video(std::make_shared<const te::TransitionEffect>(e), 0.5f, 2.0f), list);
  // Paint and particles pass the same list: one build of 16 layers.
  EXPECT_EQ(r.pass->brush_atlas_builds(), 1u);
  EXPECT_EQ(r.pass->brush_tip_layers(), 16u);
  int bound = 0;
  for (const auto& call : r.dev.calls) bound += call == "create_bind_group paint";
  EXPECT_EQ(bound, 2);
  {
    const std::uint32_t id = r.dev.find("bind_group", "paint");
    ASSERT_NE(id, 0u);
    const auto& o = r.dev.object(id);
    ASSERT_EQ(o.bind_group.entries.size(), 6u);
    const auto tips_view = std::get<TextureView>(o.bind_group.entries[2].resource);
    const auto grains_view = std::get<TextureView>(o.bind_group.entries[3].resource);
    EXPECT_EQ(r.dev.object(tips_view.id).label, "brush tips");
    EXPECT_EQ(r.dev.object(grains_view.id).label, "brush grains");
    EXPECT_EQ(r.dev.object(std::get<Sampler>(o.bind_group.entries[5].resource).id).label,
              "brush grain");
  }
  r.pass->end_frame();
}

TEST(LayerSpace, MatricesProjectionsAndGroupCanvases) {
  namespace ls = layer_space;
  const ValueScope scope{0.5f, nullptr};
  eg::LayerTransform flat;
  EXPECT_FALSE(ls::takes_3d_path(flat));
  // A keyed tilt whose value is 0 now still takes the 3D road.
  eg::LayerTransform keyed;
  keyed.rotate_x.keys = {{0, 0, {}}, {1, 0, {}}};
  EXPECT_TRUE(ls::takes_3d_path(keyed));

  // A quarter turn round the vertical axis about the middle of a 1920 x 1080 canvas: the plane's
  // x axis points into the screen (a = ((0, 0, 1), (0, 1, 0), (-1, 0, 0)), t = (960, 0, 960)).
  eg::LayerTransform quarter;
  quarter.rotate_y = te::fixed(90);
  const auto m = ls::layer_matrix_3d(quarter, scope, 1920, 1080);
  ASSERT_TRUE(m.has_value());
  const ls::Affine3 want{0, 0, 1, 960, 0, 1, 0, 0, -1, 0, 0, 960};
  for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR((*m)[i], want[i], 1e-9) << i;
  // Two eighth turns composed make the quarter turn.
  eg::LayerTransform eighth;
  eighth.rotate_y = te::fixed(45);
  const auto e = ls::layer_matrix_3d(eighth, scope, 1920, 1080);
  const auto both = ls::compose_affine_3d(*e, *e);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(both[i], want[i], 1e-9) << i;
  // A plane squashed flat cannot be drawn.
  eg::LayerTransform squashed;
  squashed.scale_x = te::fixed(0);
  EXPECT_FALSE(ls::layer_matrix_3d(squashed, scope, 1920, 1080).has_value());

  // Screen corners of a turned plane go back to the plane's corners: each screen point worked
  // out by the perspective division of the turned corner (camera 2 heights away).
  const double W = 640, H = 360, D = 2 * H, th = 30 * 3.14159265358979323846 / 180;
  eg::LayerTransform turned;
  turned.rotate_y = te::fixed(30);
  const auto plane = ls::layer_matrix_3d(turned, scope, W, H);
  const auto seen = ls::project_plane(*plane, W, H, 2);
  ASSERT_TRUE(seen.has_value());
  EXPECT_FALSE(seen->turned_away);
  for (const auto& [u, v] : {std::pair{0.0, 0.0}, {W, 0.0}, {0.0, H}, {W, H}, {100.0, 50.0}}) {
    const double dx = u - W / 2, dy = v - H / 2;
    const double w = (D - std::sin(th) * dx) / D;
    const double sx = W / 2 + std::cos(th) * dx / w, sy = H / 2 + dy / w;
    const auto& h = seen->inverse;
    const double q = h[6] * sx + h[7] * sy + h[8];
    EXPECT_NEAR((h[0] * sx + h[1] * sy + h[2]) / q, u, 1e-6);
    EXPECT_NEAR((h[3] * sx + h[4] * sy + h[5]) / q, v, 1e-6);
  }
  // Turned 100 degrees it shows its back, 80 degrees its front; a mirror seen from the front is
  // not turned away.
  struct Turn {
    float rotate_y, scale_x;
    bool away;
  };
  for (const Turn& t : {Turn{100, 1, true}, Turn{80, 1, false}, Turn{0, -1, false}}) {
    eg::LayerTransform tr;
    tr.rotate_y = te::fixed(t.rotate_y);
    tr.scale_x = te::fixed(t.scale_x);
    const auto p = ls::project_plane(*ls::layer_matrix_3d(tr, scope, 1920, 1080), 1920, 1080, 2);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->turned_away, t.away) << t.rotate_y << " " << t.scale_x;
  }
  // Beyond the camera (3 heights away from a camera 2 heights in front): behind it everywhere.
  eg::LayerTransform far;
  far.z = te::fixed(-3);
  const auto behind =
      ls::project_plane(*ls::layer_matrix_3d(far, scope, 1920, 1080), 1920, 1080, 2);
  ASSERT_TRUE(behind.has_value());
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1920.0, 1080.0}, {960.0, 540.0}})
    EXPECT_LE(behind->inverse[6] * x + behind->inverse[7] * y + behind->inverse[8], 1e-6);

  // A square group on a 1920 x 1080 canvas: 1920 x 1920 with cover, 1080 x 1080 with contain.
  EXPECT_EQ(ls::group_canvas(1, eg::MediaFit::cover, 1920, 1080),
            (std::array<std::uint32_t, 2>{1920, 1920}));
  EXPECT_EQ(ls::group_canvas(1, eg::MediaFit::contain, 1920, 1080),
            (std::array<std::uint32_t, 2>{1080, 1080}));
  EXPECT_EQ(ls::group_canvas(1, eg::MediaFit::stretch, 1920, 1080),
            (std::array<std::uint32_t, 2>{1920, 1080}));
  EXPECT_EQ(ls::group_canvas(0.001f, eg::MediaFit::cover, 1920, 1080),
            (std::array<std::uint32_t, 2>{1920, 8192}));
}

// The depth of each layer of a 3D context: where the middle of the canvas lands through the
// layer's matrix and then the context's space.
TEST(LayerSpace, DepthsOfTheCanvasMiddle) {
  namespace ls = layer_space;
  const ValueScope scope{0.5f, nullptr};
  const double W = 1920, H = 1080;
  const ls::Affine3 none{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  // The group itself set back by a tenth of the height.
  const ls::Affine3 set_back{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 108};
  std::vector<eg::EffectGraphLayer> layers(5);
  layers[1].transform.z = te::fixed(0.5f);
  layers[2].transform.scale_x = te::fixed(0);  // folded flat
  // A quarter turn about a point a quarter of the width left of the middle: the middle swings
  // a quarter of the width out towards the viewer.
  layers[3].transform.rotate_y = te::fixed(90);
  layers[3].transform.anchor_x = te::fixed(0.25f);
  // Turned about the middle itself: it stays where it is.
  layers[4].transform.rotate_x = te::fixed(60);
  const double lowest = std::numeric_limits<double>::lowest();
  const struct {
    const ls::Affine3* space;
    std::array<double, 5> depths;
  } rows[] = {{&none, {0, 540, lowest, -480, 0}}, {&set_back, {108, 648, lowest, -372, 108}}};
  for (const auto& r : rows) {
    const auto d = ls::layer_depths(layers, scope, W, H, *r.space);
    ASSERT_EQ(d.size(), layers.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
      EXPECT_EQ(d[i].second, &layers[i]);
      if (r.depths[i] == lowest)
        EXPECT_EQ(d[i].first, lowest) << i;
      else
        EXPECT_NEAR(d[i].first, r.depths[i], 1e-9) << i;
    }
  }
}

}  // namespace effect_pass_recorded_test
}  // namespace qm_engine::effects
