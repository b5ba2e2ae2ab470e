// A 1080p frame with the looks on top of the main road's video plane: a colour layer with a
// 33-point LUT and a drawn mask, a blur ramp over the frame and a pixelated privacy box; the
// same looks over a moving aurora backdrop behind a framed video; a framed recording in a
// ray-cast phone body over the blurred copy of itself; beside the same video plane alone. Runs
// on lavapipe unless VK_ICD_FILENAMES names another driver.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <numbers>

#include "plain_frames.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/mask_raster/mask_raster.hpp"

namespace {

using namespace qm_engine::compositor;
using namespace qm_engine::draw_list;
constexpr std::uint32_t W = 1920, H = 1080;

std::string cube_file() {
  const auto path = std::filesystem::temp_directory_path() /
                    ("looks_bench_" + std::to_string(::getpid()) + ".cube");
  std::ofstream out(path);
  constexpr int n = 33;
  out << "LUT_3D_SIZE " << n << "\n";
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r)
        out << float(g) / (n - 1) << ' ' << float(b) / (n - 1) << ' ' << float(r) / (n - 1) << '\n';
  return path.string();
}

enum class Looks { None, WithPrivacy, WithBackdrop, DeviceOverCameraBlur };

void run(benchmark::State& state, Looks looks) {
  auto comp = qm_bench::open_compositor(W, H, state);
  if (!comp) return;
  const auto [luma, chroma] = qm_bench::pattern_planes(W, H);
  Scene scene;
  Camera video;
  video.frame = looks == Looks::WithBackdrop ? Vec4{0, 0, 0.8f, 0.8f} : Vec4{0, 0, 1, 1};
  if (looks == Looks::DeviceOverCameraBlur) {
    // A phone turned a little, its screen 400 px wide, round the recording; behind both the
    // recording's own blurred copy.
    const float s = 400, aspect = 2.1666667f, reach = 1.343f;
    const float r = s * reach / std::max((1944 - s * reach) / 1944, 0.3f);
    Shape body;
    body.rect = {W / 2.0f - r - 4, H / 2.0f - r - 4, 2 * (r + 4), 2 * (r + 4)};
    body.fill = {W / 2.0f, H / 2.0f, s, 1};
    body.stroke = {0, 0.15f, 0.45f, 0};
    body.fill2 = {0.23f, 0.29f, 0.39f, 0};
    body.extra = {aspect, reach, 1, 1};
    body.fx = {5, 0, 0, 0};
    scene_push_quad(scene, body, 0);
    scene.order.push_back(std::uint8_t(SceneKind::CameraOverlay));
    scene.backdrop = Backdrop{paint::Blur{40}};
    video.frame = {0, 0, s / W, s * aspect / H};
    video.look = {0, 1, 0.15f, 0.45f};
    const Camera framed = video;
    Nv12Frame frame;
    for (auto _ : state) {
      comp->upload_video(PlaneTarget::camera_slot(), {luma, chroma, W, H});
      comp->render_with_camera(framed, scene);
      if (auto packed = comp->pack_nv12(frame); !packed) {
        state.SkipWithError(packed.error().c_str());
        break;
      }
      benchmark::DoNotOptimize(frame.luma.data());
    }
    state.SetItemsProcessed(state.iterations());
    return;
  }
  scene_push_video(scene, video);
  const std::string cube = cube_file();
  if (looks != Looks::None) {
    qm_core::model::mask::LayerMask m;
    m.points = {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}};
    m.feather = 40;
    const auto raster = qm_engine::mask_raster::rasterize({&m, 1}, 0, float(W) / H);
    ColorLayer layer;
    layer.lut = cube;
    layer.lut_amount = 1;
    layer.grade = {0.1f, 0.2f, -0.1f, 0.1f};
    if (raster)
      layer.mask = MaskBitmap{raster->coverage, raster->key, raster->width, raster->height};
    scene.color_layers.push_back(layer);
    scene.order.push_back(std::uint8_t(SceneKind::ColorLayer));
    Ramp r;
    r.box_ = {W / 2.0f, H / 2.0f, W / 2.0f, H / 2.0f};
    r.shape = {0, 24, 0.3f, 0.9f};
    r.focus = {0.5f, 0.5f, 0, 0};
    scene.ramps.push_back(r);
    scene.ramp_masks.emplace_back();
    scene.order.push_back(std::uint8_t(SceneKind::BackdropRamp));
  }
  if (looks == Looks::WithPrivacy) {
    PrivacyShape p;
    p.words[0] = {200, 200, 400, 300};
    p.words[1] = {0, 0, 0, 1};
    p.words[2] = {24, 1, 0, 0};
    scene_push_privacy(scene, p);
  }
  paint::Animated aurora;
  aurora.pattern = 2;  // noise-heavy: drawn through the reduced pattern texture
  aurora.colors = {
      {0.05f, 0.07f, 0.15f}, {0.3f, 0.9f, 0.6f}, {0.5f, 0.4f, 1.0f}, {0.9f, 0.3f, 0.6f}};
  aurora.intensity = 0.6f;
  aurora.grain = 0.3f;
  std::int64_t frame_index = 0;
  Nv12Frame frame;
  for (auto _ : state) {
    if (looks == Looks::WithBackdrop) {
      // A 10 s loop at speed 1, one 30 fps frame further each time.
      const double theta = 2 * std::numbers::pi * double(frame_index++ % 300) / 300;
      const double R = 10 * 0.12 / (2 * std::numbers::pi);
      aurora.circle = {float(R * std::cos(theta)), float(R * std::sin(theta))};
      aurora.phase = float(theta);
      scene.backdrop = Backdrop{aurora};
    }
    if (!qm_bench::draw_packed_frame(*comp, scene, {luma, chroma, W, H}, frame, state)) break;
  }
  std::filesystem::remove(cube);
  state.SetItemsProcessed(state.iterations());
}

void BM_Looks1080pVideoAlone(benchmark::State& state) { run(state, Looks::None); }
void BM_Looks1080pLutMaskRampPrivacy(benchmark::State& state) { run(state, Looks::WithPrivacy); }
void BM_Looks1080pLutMaskRampAnimatedBackdrop(benchmark::State& state) {
  run(state, Looks::WithBackdrop);
}
void BM_Looks1080pDeviceOverCameraBlur(benchmark::State& state) {
  run(state, Looks::DeviceOverCameraBlur);
}
BENCHMARK(BM_Looks1080pVideoAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Looks1080pLutMaskRampPrivacy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Looks1080pLutMaskRampAnimatedBackdrop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Looks1080pDeviceOverCameraBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
