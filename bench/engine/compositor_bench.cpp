// The export's render budget: a 1080p scene of 200 shape layers over one 1080p video plane,
// uploaded, drawn and packed as NV12 each frame; and a frame-sized picture with see-through
// parts (a code layer's frame, say) over the video, drawn by the GPU or laid over the
// read-back. Runs on lavapipe unless VK_ICD_FILENAMES names another driver.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "plain_frames.hpp"
#include "qm/engine/layers/text_layer.hpp"
#include "qm/engine/picture/png_write.hpp"

#include "qm/engine/compositor/compositor.hpp"

namespace {

using namespace qm_engine::compositor;
using namespace qm_engine::draw_list;

void BM_Compositor1080pQuadsVideoNv12(benchmark::State& state) {
  constexpr std::uint32_t W = 1920, H = 1080;
  auto comp = qm_bench::open_compositor(W, H, state);
  if (!comp) return;
  const auto [luma, chroma] = qm_bench::pattern_planes(W, H);

  Scene scene = qm_bench::footage_scene();
  for (int i = 0; i < 200; ++i) {
    Shape s;
    s.rect = {float(i % 20) * 90.0f + 20, float(i / 20) * 100.0f + 20, 120, 80};
    s.fill = {float(i % 3) / 2.0f, float(i % 5) / 4.0f, float(i % 7) / 6.0f, 0.8f};
    s.shape = {float(i % 4), 12, i % 2 ? 4.0f : 0.0f, 0.1f * float(i % 5)};
    s.stroke = {1, 1, 1, 1};
    s.extra = {5, 0.5f, 1, 1};
    scene_push_quad(scene, s, i % 10 == 0 ? 1.0f : 0.0f);
  }
  Nv12Frame frame;
  for (auto _ : state) {
    if (!qm_bench::draw_packed_frame(*comp, scene, {luma, chroma, W, H}, frame, state)) return;
  }
  state.SetItemsProcessed(state.iterations());  // items per second = frames per second
}
BENCHMARK(BM_Compositor1080pQuadsVideoNv12)->Unit(benchmark::kMillisecond)->UseRealTime();

double process_cpu_seconds() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// Arg 0: the picture drawn by the GPU; 1: laid over the read-back. "cpu_ms" is the processor
// time of the whole process (the software GPU's threads too) per frame.
void BM_Compositor1080pPictureOverVideoNv12(benchmark::State& state) {
  constexpr std::uint32_t W = 1920, H = 1080;
  auto comp = qm_bench::open_compositor(W, H, state);
  if (!comp) return;
  comp->pack_on_gpu = false;
  comp->lay_pictures_on_readback = state.range(0) == 1;
  // Bars and a title on a clear ground, with soft edges.
  std::vector<std::uint8_t> rgba(std::size_t(W) * H * 4, 0);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      std::uint8_t* p = &rgba[(std::size_t(y) * W + x) * 4];
      const bool bar = x % 480 > 80 && x % 480 < 380 && y > 1000 - (x / 480 + 1) * 200 && y < 1000;
      const bool title = y > 60 && y < 160 && x > 400 && x < 1520 && (x / 12 + y / 12) % 3 != 0;
      const std::uint8_t edge = std::uint8_t(x % 480 == 81 || x % 480 == 379 ? 128 : 255);
      if (bar || title) p[0] = 80, p[1] = 140, p[2] = 255, p[3] = bar ? edge : 255;
    }
  const auto dir = std::filesystem::temp_directory_path() /
                   ("qm-compositor-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto picture = dir / "chart.png";
  if (!qm_engine::sprite::write_png_file(picture,
                                         {rgba, W, H, qm_engine::sprite::PngChannels::rgba})) {
    state.SkipWithError("the picture could not be written");
    return;
  }
  const auto [luma, chroma] = qm_bench::pattern_planes(W, H);
  Scene scene = qm_bench::footage_scene();
  qm_engine::layers::TextLayer chart;
  chart.source = qm_engine::layers::ImageSource{picture.string(), 2048};
  chart.size = {float(W), float(H)};
  Sprite sprite;
  sprite.layer = std::make_shared<const qm_engine::layers::TextLayer>(chart);
  scene_push_sprite(scene, sprite);
  Nv12Frame frame;
  const double cpu = process_cpu_seconds();
  for (auto _ : state) {
    if (!qm_bench::draw_packed_frame(*comp, scene, {luma, chroma, W, H}, frame, state)) break;
  }
  state.counters["cpu_ms"] =
      (process_cpu_seconds() - cpu) * 1000 / double(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["laid"] = double(comp->pictures_laid_on_readback());
  state.SetItemsProcessed(state.iterations());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_Compositor1080pPictureOverVideoNv12)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
