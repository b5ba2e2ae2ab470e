// The effect pass on the recording device: which passes a stack records, in which order and
// with which pipelines and records; the parameter budget; the texture pool and result slots;
// numbers from a file held finite and in range before they reach a record.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/effect_fixture.hpp"
#include "qm/engine/effects/effect_pass.hpp"
#include "qm/engine/gpu/context.hpp"
#include "qm/engine/gpu/recording.hpp"

namespace qm_engine::effects {
namespace {

using namespace qm_engine::gpu;
using namespace qm_engine::effects::testing;
constexpr std::uint32_t W = 640, H = 360;

struct Recorded {
  RecordingDevice dev;
  std::unique_ptr<EffectPass> pass;
  Recorded() {
    const BindGroupLayoutEntry lut[] = {{shader_stage::Fragment, BindingType::Texture3D},
                                        {shader_stage::Fragment, BindingType::Sampler}};
    auto p = EffectPass::create(dev, TextureFormat::Rgba8Unorm, gpu_bind_group_layout(dev, lut), {});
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
  std::vector<std::string> run(compositor::EffectLayer e, CommandList& list) {
    const std::uint32_t a = pass->acquire_texture(W, H);
    pass->render_effect(list, e, {a, std::nullopt}, W, H, 0);
    return passes(list);
  }
};

using Passes = std::vector<std::string>;

TEST(EffectPassRecorded, EachLayerKindRecordsItsPassesInStackOrder) {
  auto multiply = solid("tint", "#808080", 1, eg::LayerBlend::multiply);
  auto adjust = layer("adjust", eg::LayerKind::Adjust{}, {eg::filter::Color{}});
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

  const struct {
    const char* what;
    std::vector<eg::EffectGraphLayer> stack;
    Passes want;
  } cases[] = {
      {"an empty stack", {}, {"clear"}},
      {"a half-opaque solid draws straight onto the stack", {solid("s", "#FF0000", 0.5f)},
       {"clear", "content_fs"}},
      {"the picture untransformed, then a multiply layer through the composite shader",
       {picture(), multiply},
       {"clear", "content_fs", "content_fs", "composite_fs"}},
      {"a full adjust layer filters the stack in place", {picture(), adjust},
       {"clear", "content_fs", "filter_fs"}},
      {"a moved group: its own walk, its content through the transform, one blit",
       {grouped}, {"clear", "clear", "content_fs", "content_fs", "blit_fs"}},
      {"a film look: a copy of the stack, the look, one blit", {picture(), film},
       {"clear", "content_fs", "copy", "film_fs", "blit_fs"}},
      {"a matte layer is drawn once as a matte, cut, blurred, laid",
       {matte_source, cut},
       {"clear", "content_fs", "filter_fs", "filter_fs", "filter_fs", "blit_fs"}},
      {"an add layer draws straight onto the stack in the add variant", {added},
       {"clear", "content_fs+add"}},
  };
  for (const auto& c : cases) {
    Recorded r;
    ASSERT_TRUE(r.pass);
    CommandList list;
    EXPECT_EQ(r.run(on_video(clip_effect(c.stack)), list), c.want) << c.what;
  }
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
    EXPECT_EQ(r.run(on_video(clip_effect({s}), c.progress), list).size(), c.drawn ? 2u : 1u)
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
    EXPECT_EQ(r.run(on_video(clip_effect({picture(), solid("x", "#000", 0, eg::LayerBlend::multiply)})), list),
              (Passes{"clear", "content_fs"}));
  }
  {
    Recorded r;
    CommandList list;
    EXPECT_EQ(r.run(on_video(clip_effect({picture(), solid("x", "#000", 0, eg::LayerBlend::stencil_alpha)})), list),
              (Passes{"clear", "content_fs", "content_fs", "composite_fs"}));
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
      EXPECT_EQ(passes, (Passes{"clear", "content_fs"}));
    } else {
      EXPECT_EQ(passes, (Passes{"clear", "content_fs", "clear", "blit_fs", "blit_fs"}));
      EXPECT_FLOAT_EQ(r.pass->records().back().v[0].y, 0.998f);
    }
  }
}

TEST(EffectPassRecorded, BlurSizesFollowTheRadius) {
  // radius at 1080 on a 1080-high frame: none below 0.3 px; 10 px is sigma 5 with 15 taps;
  // 100 px halves four times down to sigma 3.125 and 10 taps, then copies back.
  const struct {
    float radius;
    std::size_t filter_passes;
    float sigma, taps;
  } cases[] = {{0.2f, 0, 0, 0}, {10, 2, 5, 15}, {100, 4 + 2 + 1, 3.125f, 10}};
  for (const auto& c : cases) {
    Recorded r;
    CommandList list;
    const std::uint32_t a = r.pass->acquire_texture(1920, 1080);
    r.pass->render_effect(list, on_video(clip_effect({picture({eg::filter::Blur{te::fixed(c.radius)}})})),
                          {a, std::nullopt}, 1920, 1080, 0);
    std::size_t filters = 0;
    const Fx* gaussian = nullptr;
    for (const Fx& fx : r.pass->records())
      if (fx.op.x == 1) gaussian = &fx;
    for (const auto& p : r.passes(list)) filters += p == "filter_fs";
    EXPECT_EQ(filters, c.filter_passes) << c.radius;
    if (c.filter_passes == 0) continue;
    ASSERT_NE(gaussian, nullptr);
    EXPECT_FLOAT_EQ(gaussian->v[0].z, c.sigma) << c.radius;
    EXPECT_FLOAT_EQ(gaussian->v[0].w, c.taps) << c.radius;
  }
}

TEST(EffectPassRecorded, GrainChangesTwentyFourTimesASecond) {
  const struct {
    float seconds, seed;
  } cases[] = {{1.0f, 24}, {1.04f, 24}, {1.05f, 25}};
  for (const auto& c : cases) {
    Recorded r;
    CommandList list;
    r.run(on_video(clip_effect({picture({eg::filter::Grain{}})}), 0.5f, c.seconds), list);
    const auto grain = std::ranges::find_if(r.pass->records(), [](const Fx& fx) { return fx.op.x == 14; });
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
  const auto color_pass = std::ranges::find_if(r.pass->records(), [](const Fx& fx) { return fx.op.x == 12; });
  ASSERT_NE(color_pass, r.pass->records().end());
  EXPECT_EQ(color_pass->v[0].x, 0);    // brightness: not a number gives its neutral value
  EXPECT_EQ(color_pass->v[0].y, 100);  // contrast held to its range
  EXPECT_EQ(color_pass->v[0].w, 0);    // hue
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
  const auto one = r.pass->render_effect(list, on_video(clip_effect({solid("s", "#FF0000")})), {a, {}}, W, H, 0);
  const auto two = r.pass->render_effect(list, on_video(clip_effect({solid("s", "#00FF00")})), {a, {}}, W, H, 1);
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
  for (int i = 0; i < 17; ++i) stack.push_back(layer("film" + std::to_string(i), eg::LayerKind::Film{}));
  Recorded r;
  CommandList list;
  const auto passes = r.run(on_video(clip_effect(stack)), list);
  EXPECT_EQ(std::ranges::count(passes, std::string("film_fs")), 16);
  EXPECT_EQ(std::ranges::count(passes, std::string("copy")), 16);
  // The seventeenth: a copy pass of the stack below (filter kind 2), no look.
  EXPECT_EQ(r.pass->records()[r.pass->records().size() - 2].op.x, 2);
}

}  // namespace
}  // namespace qm_engine::effects
