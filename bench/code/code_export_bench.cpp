// A code layer in an export: 10 s at 1920x1080, 30 fps, VP9 in .mp4, of footage (testsrc2), and
// the same project with a full-frame animated bar chart (the built-in preset) over the footage.
// Three exports in one run: without the layer (the reference), with it from a cold
// cache (its page drawn off screen by WebKit beside the export, which takes each frame as it is
// captured; its frames also encoded for later), and with it once its frames are cached; then
// the chart alone on the canvas, from a cold cache and cached.
// Prints each one's seconds and frames per second and the ratios against the reference. Needs a
// display: run under xvfb-run.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/run_program.hpp"
#include "qm/core/logic/code_layers.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/code/code_cache.hpp"
#include "qm/engine/code/code_render.hpp"
#include "qm/engine/code/frame_holds.hpp"
#include "qm/engine/export/frame_loop.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/web/capture_thread.hpp"

namespace {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;
namespace ex = qm_engine::export_;
using Clock = std::chrono::steady_clock;
using qm_core::Time;

constexpr int seconds = 10;
constexpr std::uint32_t W = 1920, H = 1080, fps = 30;

using qm_bench::run_program;

qm_core::model::project::Project footage_project(const fs::path& footage) {
  auto p = qm_core::model::project::new_project("bench");
  p.background = "#203040";
  p.frame_rate = fps;
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = footage.native();
  m.kind = qm_core::model::media::MediaKind::video;
  m.width = W;
  m.height = H;
  m.duration = Time::from_secs(seconds);
  p.media.push_back(m);
  auto video = clip::Clip::make(clip::ClipKind::Broll, clip::TrackKind::Broll, Time{},
                                Time::from_secs(seconds));
  video.media_id = m.id;
  video.transform = {0.0f, 0.0f, 1.0f, 1.0f};
  p.timeline.clips.push_back(std::move(video));
  return p;
}

// The same project with the bar chart over the whole frame, with the preset's own values.
qm_core::model::project::Project with_chart(qm_core::model::project::Project p) {
  const auto& library = qm_core::logic::builtin_code_library();
  const auto* preset = library.find_preset("bar-chart");
  auto chart = clip::Clip::make(clip::ClipKind::Shape, clip::TrackKind::Shapes, Time{},
                                Time::from_secs(seconds));
  chart.transform = {0.0f, 0.0f, 1.0f, 1.0f};
  clip::CodeContent code;
  code.html = std::string(library.file("bar-chart.html"));
  code.preset = "bar-chart";
  if (preset)
    for (const auto& v : preset->vars) code.vars[v.name] = v.default_value;
  chart.content = clip::ClipContent{std::move(code)};
  p.timeline.clips.push_back(std::move(chart));
  return p;
}

// Processor seconds this process (all its threads; not the pages' web processes) has used: a
// busy machine stretches the wall time far more than this.
double cpu_seconds() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  const auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return secs(use.ru_utime) + secs(use.ru_stime);
}

double export_seconds(const qm_core::model::project::Project& project, const fs::path& out,
                      benchmark::State& state, const ex::ExportControl& control = {}) {
  ex::ProjectFrames frames(project);
  ex::ExportSettings s;
  s.path = out.native();
  s.width = W;
  s.height = H;
  s.fps = fps;
  s.quality = 80;
  const auto a = Clock::now();
  const auto outcome =
      ex::export_project(frames, nullptr, s, ex::timeline_end_us(project), control);
  const double took = std::chrono::duration<double>(Clock::now() - a).count();
  if (!outcome) state.SkipWithError(ex::fmt_error(outcome.error()).c_str());
  return took;
}

// An export with its code layers drawn beside it, from the start; the layers' frames videos are
// in place once it has ended.
double cold_export_seconds(const qm_core::model::project::Project& project, const fs::path& out,
                           benchmark::State& state) {
  const auto a = Clock::now();
  qm_engine::code::LiveCodeLayers live(project);
  for (const auto& w : live.warnings()) state.SkipWithError(w.c_str());
  ex::ExportControl control;
  control.progress = [&live](std::uint64_t done, std::uint64_t total, std::chrono::nanoseconds) {
    return done < total || live.settle();
  };
  (void)export_seconds(project, out, state, control);
  if (live.failed()) state.SkipWithError("a code layer failed");
  return std::chrono::duration<double>(Clock::now() - a).count();
}

void BM_CodeLayerExport10sAt1080p(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("qm-code-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path footage = dir / "footage.mp4";
  run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
               "testsrc2=s=1920x1080:r=30:d=" + std::to_string(seconds), "-c:v", "libx264",
               "-pix_fmt", "yuv420p", footage.native()});
  if (auto why = qm_web::capture_thread().unavailable()) {
    state.SkipWithError(why->c_str());
    return;
  }
  qm_web::install_code_page_renderer();
  const auto plain = footage_project(footage);
  const auto charted = with_chart(plain);
  auto alone = with_chart(qm_core::model::project::new_project("bench"));
  alone.background = plain.background;
  alone.frame_rate = fps;
  const std::uint64_t frames = std::uint64_t(seconds) * fps;
  int round = 0;
  for (auto _ : state) {
    qm_engine::code::set_code_cache_dir(dir / ("code-" + std::to_string(round++)));
    const double c0 = cpu_seconds();
    const double reference = export_seconds(plain, dir / "plain.mp4", state);
    const double c1 = cpu_seconds();
    const double cold = cold_export_seconds(charted, dir / "cold.mp4", state);
    const double c2 = cpu_seconds();
    // The layer's frames video, and how many of its frames hold the picture before them.
    for (const auto& entry :
         fs::recursive_directory_iterator(dir / ("code-" + std::to_string(round - 1))))
      if (entry.path().filename() == "frames.webm") {
        const std::string held = qm_engine::code::FrameHolds::read(entry.path()).text();
        std::printf("the layer's frames video: %.1f MB; held frames (first last): %s",
                    double(entry.file_size()) / 1e6, held.empty() ? "none\n" : held.c_str());
      }
    const double warm = export_seconds(charted, dir / "warm.mp4", state);
    const double c3 = cpu_seconds();
    std::printf("without the code layer: %.2f s (%.1f fps)\n", reference, frames / reference);
    std::printf(
        "with it, cold cache:    %.2f s (%.1f fps; its page drawn beside the export) = %.2fx\n",
        cold, frames / cold, cold / reference);
    std::printf("with it, frames cached: %.2f s (%.1f fps) = %.2fx\n", warm, frames / warm,
                warm / reference);
    std::printf(
        "processor time here: without %.1f s; cold %.1f s (the export and the frames' encoding, "
        "not the "
        "pages' own processes); cached %.1f s\n",
        c1 - c0, c2 - c1, c3 - c2);
    // The chart alone: the same layer with no footage under it, its page drawn again.
    qm_engine::code::set_code_cache_dir(dir / ("code-alone-" + std::to_string(round)));
    const double alone_cold = cold_export_seconds(alone, dir / "alone-cold.mp4", state);
    const double alone_warm = export_seconds(alone, dir / "alone-warm.mp4", state);
    std::printf("the chart alone, cold:  %.2f s (%.1f fps)\n", alone_cold, frames / alone_cold);
    std::printf("the chart alone, cached: %.2f s (%.1f fps)\n", alone_warm, frames / alone_warm);
    state.counters["ratio_cold"] = cold / reference;
    state.counters["ratio_warm"] = warm / reference;
    state.counters["alone_fps_cold"] = frames / alone_cold;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

BENCHMARK(BM_CodeLayerExport10sAt1080p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
