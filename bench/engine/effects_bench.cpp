// A 1080p frame of one video plane drawn through an effect stack on lavapipe, by stage: the
// plain plane (the reference), then blur, grade, film grain and glow alone, then all four in
// one stack, then an author's shader layer alone and over the four; and built-in clip effects of
// the catalogue over the whole frame, frame after frame of a 30 fps clip (their cycles and runs
// moving as an export's do). Each frame is uploaded, drawn and packed as NV12, as an export does.
// Besides the wall time, "all_threads_ms" is the processor time of every thread (the
// rasteriser's included) per frame, which a busy machine disturbs less.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "plain_frames.hpp"
#include "qm/core/catalog/effect_library.hpp"
#include "qm/core/model/transition_effect/transition_effect.hpp"
#include "qm/engine/compositor/compositor.hpp"

namespace {

double process_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
         (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) * 1e-3;
}

using namespace qm_engine::compositor;
using namespace qm_engine::draw_list;
namespace te = qm_core::model::transition_effect;
namespace eg = qm_core::model::effect_graph;

// An author's vignette over the stack below it.
eg::EffectGraphLayer vignette() {
  eg::LayerKind::Shader shader;
  shader.code =
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
      "  let c = sample_under(uv);\n"
      "  let d = length(uv - vec2<f32>(0.5));\n"
      "  return vec4<f32>(c.rgb * (1.0 - u.strength * d * d), c.a);\n"
      "}\n";
  shader.params = {{"strength", te::fixed(1.2f), 0, 2}};
  eg::EffectGraphLayer l;
  l.id = "vignette";
  l.kind = std::move(shader);
  return l;
}

std::shared_ptr<const te::TransitionEffect> stack_of(std::vector<eg::Filter> filters,
                                                     bool with_shader = false) {
  te::TransitionEffect e;
  e.format = 3;
  e.kind = qm_core::model::clip_effect::EffectKind::clip;
  eg::EffectGraphLayer picture;
  picture.id = "picture";
  picture.kind = eg::LayerKind::Clip{};
  for (auto& f : filters) picture.filters.push_back({std::move(f), false});
  e.stack = {picture};
  if (with_shader) e.stack.push_back(vignette());
  return std::make_shared<const te::TransitionEffect>(std::move(e));
}

std::shared_ptr<const te::TransitionEffect> stage(int which) {
  eg::filter::Color grade;
  grade.contrast = te::fixed(1.2f);
  grade.saturation = te::fixed(0.8f);
  grade.tint_amount = te::fixed(0.1f);
  const eg::Filter blur = eg::filter::Blur{te::fixed(12)};
  const eg::Filter grain = eg::filter::Grain{};
  const eg::Filter glow = eg::filter::Glow{};
  switch (which) {
    case 1:
      return stack_of({blur});
    case 2:
      return stack_of({grade});
    case 3:
      return stack_of({grain});
    case 4:
      return stack_of({glow});
    case 5:
      return stack_of({blur, grade, grain, glow});
    case 6:
      return stack_of({}, true);
    case 7:
      return stack_of({blur, grade, grain, glow}, true);
    default:
      return nullptr;
  }
}

void BM_EffectStack1080p(benchmark::State& state) {
  constexpr std::uint32_t W = 1920, H = 1080;
  auto comp = qm_bench::open_compositor(W, H, state);
  if (!comp) return;
  const auto [luma, chroma] = qm_bench::pattern_planes(W, H);
  Scene scene = qm_bench::footage_scene();
  if (auto effect = stage(int(state.range(0)))) {
    EffectLayer e;
    e.effect = std::move(effect);
    e.a = {EffectInput::Tag::Video, 0};
    e.progress = 0.5f;
    e.seconds = 1;
    scene.effect_layers.push_back(e);
    scene.order.push_back(std::uint8_t(SceneKind::EffectLayer));
  }
  Nv12Frame frame;
  // One frame first: the driver builds each pipeline on its first draw.
  if (!qm_bench::draw_packed_frame(*comp, scene, {luma, chroma, W, H}, frame, state)) return;
  const double start = process_ms();
  for (auto _ : state) {
    if (!qm_bench::draw_packed_frame(*comp, scene, {luma, chroma, W, H}, frame, state)) return;
  }
  static const char* const kNames[] = {"plain plane", "blur",
                                       "grade",       "film grain",
                                       "glow",        "blur+grade+grain+glow",
                                       "user shader", "blur+grade+grain+glow+user shader"};
  state.counters["all_threads_ms"] =
      (process_ms() - start) / double(std::max<std::int64_t>(state.iterations(), 1));
  state.SetLabel(kNames[state.range(0)]);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EffectStack1080p)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

// A built-in clip effect over the whole of a 10 s clip at 30 fps, drawn frame after frame from
// its start: each frame at its own progress, seconds and phase of the effect's cycle.
void BM_CatalogEffect1080p(benchmark::State& state) {
  static const char* const kKeys[] = {"glitch-shake", "bloom", "halation", "heat-haze",
                                      "chromatic-aberration"};
  const char* key = kKeys[state.range(0)];
  const auto& library = qm_core::catalog::effect_library();
  const auto found = library.find(key);
  if (found == library.end()) {
    state.SkipWithError("no such effect in the catalogue");
    return;
  }
  const auto effect = std::make_shared<const te::TransitionEffect>(found->second);
  const double cycle =
      effect->clip && effect->clip->cycle ? double(effect->clip->cycle->us) / 1e6 : 0;
  constexpr std::uint32_t W = 1920, H = 1080;
  auto comp = qm_bench::open_compositor(W, H, state);
  if (!comp) return;
  const auto [luma, chroma] = qm_bench::pattern_planes(W, H);
  Scene scene = qm_bench::footage_scene();
  EffectLayer e;
  e.effect = effect;
  e.a = {EffectInput::Tag::Video, 0};
  scene.effect_layers.push_back(e);
  scene.order.push_back(std::uint8_t(SceneKind::EffectLayer));
  Nv12Frame frame;
  int n = 0;
  const auto at_frame = [&](int k) {
    const double t = double(k % 300) / 30;
    EffectLayer& layer = scene.effect_layers[0];
    layer.progress = float(t / 10);
    layer.seconds = float(t);
    layer.cycle = cycle > 0 ? float(std::fmod(t, cycle) / cycle) : 0;
  };
  // The frames of one cycle first: the driver builds each pipeline on its first draw.
  for (; n < 30; ++n) {
    at_frame(n);
    if (!qm_bench::draw_packed_frame(*comp, scene, {luma, chroma, W, H}, frame, state)) return;
  }
  n = 0;
  const double start = process_ms();
  for (auto _ : state) {
    at_frame(n++);
    if (!qm_bench::draw_packed_frame(*comp, scene, {luma, chroma, W, H}, frame, state)) return;
  }
  state.counters["all_threads_ms"] =
      (process_ms() - start) / double(std::max<std::int64_t>(state.iterations(), 1));
  state.SetLabel(key);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CatalogEffect1080p)
    ->DenseRange(0, 4)
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
