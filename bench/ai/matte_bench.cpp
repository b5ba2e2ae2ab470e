// Background mattes on this machine's processor: frames per second of the cut-out model over a
// 1080p video, beside the reference of the same run, the converter (ffmpeg) decoding the same
// frames and handing them over at the model's 1024 × 1024. Run with QM_MODELS pointing at a
// folder holding the cut-out model and linux-runtime/ (libs/qm-ai/tests/fetch-models.sh fills one).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "qm/ai/vision/frame_pipe.hpp"
#include "qm/ai/vision/matte.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qm_ai::vision;

constexpr int k_frames = 4;

// 1 s at 4 frames a second: a dark disc moving over a light ground.
const fs::path& disc_video() {
  static const fs::path path = [] {
    auto p = fs::temp_directory_path() / "qm-ai-bench-disc.mkv";
    const std::string cmd =
        "ffmpeg -loglevel error -y -f lavfi -i color=c=white:s=1920x1080:r=4:d=1 -vf "
        "\"geq=lum='if(lt(hypot(X-(800+300*T)\\,Y-540)\\,300)\\,40\\,235)':cb=128:cr=128\" -c:v "
        "ffv1 " +
        p.string();
    if (std::system(cmd.c_str()) != 0) return fs::path();
    return p;
  }();
  return path;
}

void BM_ConverterSquareFrames1080p(benchmark::State& state) {
  std::int64_t frames = 0;
  for (auto _ : state) {
    auto conv = Converter::start(converter_args(
        {"-i", disc_video().string(), "-vf", "scale=1024:1024:flags=bilinear", "-pix_fmt", "rgb24"},
        false));
    if (!conv) {
      state.SkipWithError("no converter");
      return;
    }
    while (auto f = conv->read_frame("P6", 3)) {
      if (!*f) break;
      ++frames;
    }
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConverterSquareFrames1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MatteVideo1080p(benchmark::State& state) {
  const auto matte = fs::temp_directory_path() / "qm-ai-bench-disc.matte.mov";
  std::int64_t frames = 0;
  for (auto _ : state) {
    fs::remove(matte);
    auto made = make_matte(disc_video(), false, matte, std::nullopt, {});
    if (!made) {
      state.SkipWithError(made.error().c_str());
      return;
    }
    frames += k_frames;
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MatteVideo1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
