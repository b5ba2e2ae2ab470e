// Text reading on this machine's processor: frames per second of the PP-OCR reader on a 1080p
// screen with six lines of text, beside the reference of the same run, the converter (ffmpeg)
// decoding and handing over the same 1080p grey frames. Run with QM_MODELS pointing at a folder
// holding the models and linux-runtime/ (libs/qm-ai/tests/fetch-models.sh fills one).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "qm/ai/vision/frame_pipe.hpp"
#include "qm/ai/vision/text_reader.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qm_ai::vision;

const fs::path& screen_video() {
  static const fs::path path = [] {
    auto p = fs::temp_directory_path() / "qm-ai-bench-screen.mkv";
    std::string font =
        "fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:fontsize=40:fontcolor=black";
    std::string filter;
    const char* lines[] = {
        "Quarterly report for the design team",  "Write to anna.berg@example.com today",
        "Card 4111 1111 1111 1111 expires soon", "Meeting notes and the list of open tasks",
        "Phone +44 20 7946 0958 after five",     "Every screen recording keeps its secrets"};
    for (int i = 0; i < 6; ++i)
      filter += std::string(i ? "," : "") + "drawtext=" + font +
                ":x=80:y=" + std::to_string(100 + i * 150) + ":text='" + lines[i] + "'";
    std::string cmd =
        "ffmpeg -loglevel error -y -f lavfi -i color=c=white:s=1920x1080:r=8:d=4 -vf \"" + filter +
        "\" -c:v ffv1 " + p.string();
    if (std::system(cmd.c_str()) != 0) return fs::path();
    return p;
  }();
  return path;
}

std::vector<std::string> grey_frames_args() {
  return converter_args({"-i", screen_video().string(), "-vf", "format=gray"}, true);
}

PixelFrame first_frame() {
  auto conv = Converter::start(grey_frames_args());
  auto f = conv->read_frame("P5", 1);
  return std::move(**f);
}

void BM_ConverterGreyFrames1080p(benchmark::State& state) {
  std::int64_t frames = 0;
  for (auto _ : state) {
    auto conv = Converter::start(grey_frames_args());
    if (!conv) {
      state.SkipWithError("no converter");
      return;
    }
    while (auto f = conv->read_frame("P5", 1)) {
      if (!*f) break;
      ++frames;
    }
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConverterGreyFrames1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextReading1080p(benchmark::State& state) {
  auto reader = TextReader::load({});
  if (!reader) {
    state.SkipWithError(error_text(reader.error()).c_str());
    return;
  }
  auto frame = first_frame();
  std::int64_t frames = 0;
  std::size_t lines = 0;
  for (auto _ : state) {
    auto read = reader->read_text(frame.width, frame.height, frame.pixels);
    lines = read ? read->size() : 0;
    ++frames;
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextReading1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
