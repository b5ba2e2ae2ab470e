// Memory, not time: 20 exports in one process of footage under each built-in clip effect, one
// effect after another, and the resident size after each export. An effect's exports must give
// their memory back: over its last ten the resident size grows by less than 30 MB. Prints a row
// per effect (the growth over the last ten, the resident size after each export) and sets the
// worst growth as a counter; an effect over the bound is named at the end.
//
// QM_EFFECT_MEMORY_ONLY=halation,zoom-blur runs those effects alone; QM_EFFECT_MEMORY_WIDTH
// (default 640) and QM_EFFECT_MEMORY_EXPORTS (default 20) change the size and the count.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../common/run_program.hpp"
#include "export/resident_memory.hpp"
#include "qm/core/catalog/effect_library.hpp"
#include "qm/engine/export/frame_loop.hpp"
#include "qm/engine/export/project_source.hpp"
#include "scene/project_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace ex = qm_engine::export_;
using namespace qm_engine::scene::testing;
using qm_core::model::clip_effect::EffectKind;

constexpr double kBoundMb = 30;

std::uint32_t env_number(const char* name, std::uint32_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::uint32_t(std::strtoul(v, nullptr, 10)) : fallback;
}

std::set<std::string> only_effects() {
  std::set<std::string> out;
  if (const char* v = std::getenv("QM_EFFECT_MEMORY_ONLY")) {
    std::stringstream list(v);
    for (std::string key; std::getline(list, key, ',');)
      if (!key.empty()) out.insert(key);
  }
  return out;
}

void BM_ClipEffectExportsGiveMemoryBack(benchmark::State& state) {
  const std::uint32_t width = env_number("QM_EFFECT_MEMORY_WIDTH", 640) & ~1u;
  const std::uint32_t height = (width * 9 / 16) & ~1u;
  const int exports = int(std::max<std::uint32_t>(env_number("QM_EFFECT_MEMORY_EXPORTS", 20), 11));
  const fs::path dir = fs::temp_directory_path() / fmt::format("qm-effect-memory-{}", ::getpid());
  fs::create_directories(dir);
  const fs::path footage = dir / "footage.mp4";
  if (!qm_bench::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                              fmt::format("testsrc2=s={}x{}:r=30:d=1", width, height), "-c:v",
                              "libx264", "-pix_fmt", "yuv420p", footage.native()})) {
    state.SkipWithError("ffmpeg could not make the footage");
    return;
  }
  Project base = qm_core::model::project::new_project("Effect memory");
  const auto& media = add_media(base, footage.native(), width, height, ms(1000));
  add_video(base, media, clip::TrackKind::Screen, 0, ms(0), ms(1000));

  const std::set<std::string> only = only_effects();
  double worst = 0;
  std::vector<std::string> over;
  for (auto _ : state) {
    for (const auto& [key, effect] : qm_core::catalog::effect_library()) {
      if (effect.kind != EffectKind::clip || (!only.empty() && !only.contains(key))) continue;
      Project p = base;
      add_clip_effect(p, p.timeline.clips.front(), effect);

      std::vector<double> after;
      for (int run = 0; run < exports; ++run) {
        ex::ProjectFrames frames(p);
        ex::ExportSettings s;
        s.path = (dir / "export.webm").native();
        s.width = width;
        s.height = height;
        s.fps = 30;
        s.alpha = 255;
        const auto outcome = ex::export_project(frames, nullptr, s, ex::timeline_end_us(p), {});
        if (!outcome) {
          state.SkipWithError(fmt::format("{}: {}", key, ex::fmt_error(outcome.error())).c_str());
          return;
        }
        after.push_back(qm_engine::testing::resident_mb());
      }
      const double growth = after.back() - after[after.size() - 11];
      worst = std::max(worst, growth);
      if (growth >= kBoundMb) over.push_back(key);
      std::string levels;
      for (double mb : after) levels += fmt::format(" {:.0f}", mb);
      fmt::print("{:<24} last ten {:+6.1f} MB; resident MB after each export:{}\n", key, growth,
                 levels);
      std::fflush(stdout);
    }
  }
  state.counters["worst_growth_mb"] = worst;
  state.counters["resident_mb"] = qm_engine::testing::resident_mb();
  state.counters["effects_over_bound"] = double(over.size());
  for (const auto& key : over)
    fmt::print("over {:.0f} MB in its last ten exports: {}\n", kBoundMb, key);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_ClipEffectExportsGiveMemoryBack)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
