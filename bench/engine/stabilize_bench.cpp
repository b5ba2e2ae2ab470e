// Camera path analysis of 10 s of shaky 1080p30 H.264 footage, beside ffmpeg's own
// motion-detection pass (vidstabdetect) on the same file in the same run. The clip is made
// once by the ffmpeg program: testsrc2 seen through a window that pans and shakes.
// bench/engine/stabilize_compare.sh prints both and their ratio.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "qm/engine/stabilize/registry.hpp"

namespace {

namespace fs = std::filesystem;
namespace stab = qm_engine::stabilize;

const fs::path& work() {
  static const fs::path dir = [] {
    auto d = fs::temp_directory_path() / ("qm-stabilize-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

const fs::path& shaky_clip() {
  static const fs::path path = [] {
    const auto p = work() / "shaky1080p30.mp4";
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=2048x1200:rate=30 -t 10 -vf "
        "\"crop=1920:1080:x='40+3*n/10+20*sin(n*1.7)':y='60+15*cos(n*2.3)'\" "
        "-c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p '" +
        p.string() + "'";
    if (std::system(cmd.c_str()) != 0) return fs::path{};
    return p;
  }();
  return path;
}

void BM_StabilizeAnalysis1080p10s(benchmark::State& state) {
  if (shaky_clip().empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  ::setenv("QM_STABILIZE_CACHE", (work() / "cache").c_str(), 1);
  for (auto _ : state) {
    stab::MediaRef media;
    media.id = qm_core::MediaId::random();
    media.path = shaky_clip().string();
    media.duration = qm_core::Time{10'000'000};
    media.width = 1920;
    media.height = 1080;
    stab::analyze(media);
    if (!stab::camera_path(media)) state.SkipWithError("the analysis failed");
  }
}
BENCHMARK(BM_StabilizeAnalysis1080p10s)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FfmpegVidstabdetect1080p10s(benchmark::State& state) {
  if (shaky_clip().empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  const auto trf = work() / "transforms.trf";
  const std::string cmd = "ffmpeg -v error -y -i '" + shaky_clip().string() +
                          "' -vf vidstabdetect=result='" + trf.string() + "' -f null -";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("vidstabdetect failed");
}
BENCHMARK(BM_FfmpegVidstabdetect1080p10s)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
