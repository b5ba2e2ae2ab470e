// Text costs that the editor pays all the time: a repeated measurement answered from the
// measurer's cache, re-breaking a shaped text at a new width, and drawing a two-line title.
#include <benchmark/benchmark.h>

#include "qm/engine/text/measuring.hpp"
#include "qm/engine/text/rendered_text.hpp"

namespace {

using namespace qm_engine::text;

TextMeasureRequest title_request() {
  TextMeasureRequest r;
  r.text = "Ship the launch video today";
  r.size = 48;
  r.weight = 700;
  return r;
}

void BM_MeasureRunCached(benchmark::State& state) {
  auto measurer = install_text_measurer(1.0f);
  const TextMeasureRequest r = title_request();
  measure_run(*measurer, 1, r, true, 640);
  for (auto _ : state) benchmark::DoNotOptimize(measure_run(*measurer, 1, r, true, 640));
}
BENCHMARK(BM_MeasureRunCached)->Unit(benchmark::kMicrosecond);

void BM_MeasureTextNewWidth(benchmark::State& state) {
  TextSystem sys = new_font_system();
  const TextMeasureRequest r = title_request();
  float width = 300;
  for (auto _ : state) {
    width = width > 900 ? 300 : width + 7;
    benchmark::DoNotOptimize(measure_text(sys, r, width));
  }
}
BENCHMARK(BM_MeasureTextNewWidth)->Unit(benchmark::kMicrosecond);

void BM_RenderTwoLineTitle96(benchmark::State& state) {
  TextSystem sys = new_font_system();
  TextSpec spec;
  spec.text = "Launch day\nis finally here";
  spec.size = 96;
  spec.weight = 700;
  spec.auto_width = true;
  spec.color = {255, 255, 255, 255};
  render_text(sys, spec, true);  // glyph images cached, as in a running editor
  for (auto _ : state) benchmark::DoNotOptimize(render_text(sys, spec, true));
}
BENCHMARK(BM_RenderTwoLineTitle96)->Unit(benchmark::kMillisecond);

}  // namespace
