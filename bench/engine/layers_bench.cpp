// A 1080p frame of 30 titles and 30 shapes (half of them path drawings) with a warm sprite
// texture cache: building the frame's layers, and drawing them (sprite preparation, the
// composite pass and the RGBA read-back that waits for it). Runs on lavapipe unless
// VK_ICD_FILENAMES names another driver.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fmt/format.h>

#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/layers/clip_layers.hpp"

namespace {

namespace clip = qm_core::model::clip;
using namespace qm_engine;

// The two lists run in parallel: `placed[i]` is where `clips[i]` goes. `build` walks by the length
// of `clips` alone, so every clip needs its own placement at the same index.
struct Frame {
  std::vector<clip::Clip> clips;
  std::vector<layers::Placed> placed;
};

Frame sixty_clips() {
  Frame f;
  for (int i = 0; i < 60; ++i) {
    clip::Clip c;
    layers::Placed p;
    // Six columns by ten rows, in fractions of the frame. Clip 13 lands in column 1, row 2: x =
    // 1/6 + 0.01, about 0.177, and y = 0.2. A box is narrower and lower than its cell (0.15 of
    // 0.167, 0.09 of 0.1), so neighbours don't overlap.
    p.x = float(i % 6) / 6.0f + 0.01f;
    p.y = float(i / 6) / 10.0f;
    p.width = 0.15f;
    p.height = 0.09f;
    if (i % 2 == 0) {
      clip::TextContent t;
      t.text = fmt::format("Title {}", i);
      t.size = 40;
      t.color = "#FFFFFF";
      t.box_color = "#203080FF";
      c.kind = clip::ClipKind::Title;
      c.content = clip::ClipContent(std::in_place_type<clip::TextContent>, t);
    } else {
      clip::ShapeContent s;
      // Only odd numbers get here, so the remainder by 4 is 1 or 3: clip 5 is a rectangle, clip 7
      // a path.
      s.shape = i % 4 == 1 ? clip::ShapeKind::rectangle : clip::ShapeKind::path;
      s.fill = "#E05020FF";
      s.corner_radius = 12;
      s.path = "M10 10 C40 0 60 0 90 10 S100 90 50 90 Q0 90 10 10 Z";
      s.stroke = "#FFFFFFFF";
      s.stroke_width = 4;
      c.kind = clip::ClipKind::Shape;
      c.content = clip::ClipContent(std::in_place_type<clip::ShapeContent>, s);
    }
    f.clips.push_back(std::move(c));
    f.placed.push_back(p);
  }
  return f;
}

draw_list::Scene build(const Frame& f) {
  draw_list::Scene scene;
  // `clip_layers` needs this list, but it ends with the call: only the scene goes back to the
  // caller.
  std::vector<draw_list::PrivacyShape> privacy;
  const qm_core::model::project::Project project;
  for (std::size_t i = 0; i < f.clips.size(); ++i)
    layers::clip_layers(project, f.clips[i], f.placed[i], {}, layers::FrameSize{1920, 1080, 1}, {},
                        scene, privacy);
  return scene;
}

void BM_Layers1080pPrepare(benchmark::State& state) {
  const Frame f = sixty_clips();
  for (auto _ : state) {
    // The scene is made and destroyed inside the loop, so its allocations count in the time; the
    // clips are made once, outside it.
    auto scene = build(f);
    benchmark::DoNotOptimize(scene.sprites.data());
  }
}
BENCHMARK(BM_Layers1080pPrepare)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Layers1080pDraw(benchmark::State& state) {
  // The last argument, 0, keeps a value that is already set. This has to come before `open`, since
  // the Vulkan loader reads the variable when it looks for drivers.
  setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
  auto comp = compositor::Compositor::open(1920, 1080);
  if (!comp) {
    state.SkipWithError(comp.error().text.c_str());
    return;
  }
  const draw_list::Scene scene = build(sixty_clips());
  std::vector<std::uint8_t> rgba;
  (*comp)->render(scene);  // warms the texture cache
  if (!(*comp)->read_rgba(rgba)) return;
  for (auto _ : state) {
    (*comp)->render(scene);
    if (auto r = (*comp)->read_rgba(rgba); !r) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(rgba.data());
  }
  // One item is one frame, so the reported rate reads as frames per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Layers1080pDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
