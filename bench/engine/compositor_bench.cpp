// The export's render budget: a 1080p scene of 200 shape layers over one 1080p video plane,
// uploaded, drawn and packed as NV12 each frame. Runs on lavapipe unless VK_ICD_FILENAMES
// names another driver.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "qm/engine/compositor/compositor.hpp"

namespace {

using namespace qm_engine::compositor;

void BM_Compositor1080pQuadsVideoNv12(benchmark::State& state) {
  setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
  constexpr std::uint32_t W = 1920, H = 1080;
  auto comp = Compositor::open(W, H);
  if (!comp) {
    state.SkipWithError(comp.error().text.c_str());
    return;
  }
  std::vector<std::uint8_t> luma(W * H), chroma(W * H / 2);
  for (std::size_t i = 0; i < luma.size(); ++i) luma[i] = std::uint8_t(16 + (i * 7 + i / W) % 219);
  for (std::size_t i = 0; i < chroma.size(); ++i) chroma[i] = std::uint8_t(64 + i % 128);

  Scene scene;
  Camera video;
  video.frame = {0, 0, 1, 1};
  scene_push_video(scene, video);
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
    (*comp)->upload_video(PlaneTarget::video(0), {luma, chroma, W, H});
    (*comp)->render(scene);
    if (auto packed = (*comp)->pack_nv12(frame); !packed) {
      state.SkipWithError(packed.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(frame.luma.data());
  }
  state.SetItemsProcessed(state.iterations());  // items per second = frames per second
}
BENCHMARK(BM_Compositor1080pQuadsVideoNv12)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
