// Smooth slow motion of 2 s of 1080p footage at a quarter of its speed: the flow of every
// source frame pair (480 x 270, the plan for 1080p) and, per output frame, the two neighbour
// frames uploaded and the moment between them drawn along the pair's flow. Reports output
// frames per second, the share of the time spent on flow and the smooth pass's time a frame. Runs
// on lavapipe unless VK_ICD_FILENAMES names another driver.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/compositor/smooth.hpp"
#include "qm/engine/flow/flow_gpu.hpp"

namespace {

using namespace qm_engine;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t W = 1920, H = 1080, FW = 480, FH = 270;
constexpr int kSourceFrames = 60;  // 2 s at 30 fps
constexpr double kSpeed = 0.25;

// A textured pattern moving 6 px right and 2 px down per frame.
void source_frame(int k, std::vector<std::uint8_t>& luma, std::vector<std::uint8_t>& chroma) {
  luma.resize(std::size_t(W) * H);
  chroma.assign(std::size_t(W) * H / 2, 128);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      const double u = double(x) - 6.0 * k, v = double(y) - 2.0 * k;
      luma[std::size_t(y) * W + x] = std::uint8_t(
          128 + 50 * std::sin(u * 0.05) * std::cos(v * 0.07) + 30 * std::sin((u + v) * 0.013));
    }
}

// The flow picture: 4 x 4 means of the luma, in 0-1.
std::vector<float> grey(const std::vector<std::uint8_t>& luma) {
  std::vector<float> g(std::size_t(FW) * FH);
  for (std::uint32_t y = 0; y < FH; ++y)
    for (std::uint32_t x = 0; x < FW; ++x) {
      int s = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) s += luma[std::size_t(y * 4 + j) * W + x * 4 + i];
      g[std::size_t(y) * FW + x] = float(s) / (16.0f * 255.0f);
    }
  return g;
}

void BM_SlowMotion1080pQuarterSpeed(benchmark::State& state) {
  setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
  auto comp = compositor::Compositor::open(W, H);
  if (!comp) {
    state.SkipWithError(comp.error().text.c_str());
    return;
  }
  auto ctx = gpu::gpu_shared_device();
  if (!ctx) {
    state.SkipWithError(ctx.error().text.c_str());
    return;
  }
  std::vector<std::vector<std::uint8_t>> lumas(kSourceFrames), chromas(kSourceFrames);
  for (int k = 0; k < kSourceFrames; ++k)
    source_frame(k, lumas[std::size_t(k)], chromas[std::size_t(k)]);
  draw_list::Scene scene;
  draw_list::Camera video;
  video.frame = {0, 0, 1, 1};
  draw_list::scene_push_video(scene, video);
  const auto target = compositor::PlaneTarget::video(0);
  const int outputs = int(kSourceFrames / kSpeed) - int(1 / kSpeed);

  double flow_s = 0, total_s = 0, frames_s = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    flow::FlowGpu flow(*ctx, FW, FH);
    std::vector<std::shared_ptr<const flow::FlowField>> fields;
    std::vector<float> previous = grey(lumas[0]);
    for (int k = 1; k < kSourceFrames; ++k) {
      auto next = grey(lumas[std::size_t(k)]);
      const auto f0 = Clock::now();
      auto field = flow.run(previous, next, false);
      flow_s += std::chrono::duration<double>(Clock::now() - f0).count();
      if (!field) {
        state.SkipWithError(field.error().c_str());
        return;
      }
      field->id = flow::next_field_id();
      fields.push_back(std::make_shared<const flow::FlowField>(std::move(*field)));
      previous = std::move(next);
    }
    const auto f1 = Clock::now();
    std::vector<std::uint8_t> rgba;
    for (int o = 0; o < outputs; ++o) {
      const double s = o * kSpeed;
      const int a = int(std::floor(s));
      const double frac = s - a;
      const auto& la = lumas[std::size_t(a)];
      comp->get()->upload_video(target, {la, chromas[std::size_t(a)], W, H});
      if (frac > 0.04) {
        comp->get()->keep_frame(target);
        comp->get()->blend_add(target, 1 - frac, true);
        const auto& lb = lumas[std::size_t(a + 1)];
        comp->get()->upload_video(target, {lb, chromas[std::size_t(a + 1)], W, H});
        if (!comp->get()->smooth_add(target, fields[std::size_t(a)], float(frac))) {
          state.SkipWithError("the smooth pass did not draw");
          return;
        }
        comp->get()->blend_finish(target);
      }
      comp->get()->render(scene);
      if (!comp->get()->read_rgba(rgba)) {
        state.SkipWithError("read back failed");
        return;
      }
    }
    frames_s += std::chrono::duration<double>(Clock::now() - f1).count();
    total_s += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double runs = double(state.iterations());
  state.counters["output_fps"] = outputs * runs / total_s;
  state.counters["flow_share"] = flow_s / total_s;
  state.counters["flow_ms_per_pair"] = 1000.0 * flow_s / ((kSourceFrames - 1) * runs);
  state.counters["frame_ms"] =
      1000.0 * frames_s / (outputs * runs);  // upload, smooth pass, draw, read
}
BENCHMARK(BM_SlowMotion1080pQuarterSpeed)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
