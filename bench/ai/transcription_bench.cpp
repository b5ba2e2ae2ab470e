// On-device transcription's real-time factor: seconds of work per second of speech, for one
// minute of espeak-ng speech resampled by ffmpeg, through the Whisper engine with the tests'
// stand-in for the library (it hears each burst of sound and hands out the next word). No real
// speech model can be had on the build machines, so this measures the engine's own road: the
// WAV read, the windows, the library calls, the progress and the words. Run by hand.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "qm/ai/transcribe/whisper.hpp"
#include "qm/ai/vision/models.hpp"

namespace {

namespace fs = std::filesystem;
namespace tr = qm_ai::transcribe;

constexpr double k_speech_seconds = 60.0;

struct Setup {
  fs::path dir;
  fs::path speech;
  std::string model_name = "stand-in.bin";
  std::string digest;
  std::string error;
};

// Removes the benchmark's folder when the program ends.
struct RemoveAtExit {
  fs::path dir;
  ~RemoveAtExit() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

const Setup& setup() {
  static const Setup s = [] {
    Setup out;
#ifndef QM_WHISPER_STAND_IN
    out.error = "built without the Whisper stand-in";
    return out;
#else
    out.dir = fs::temp_directory_path() / ("qm-ai-bench-whisper-" + std::to_string(::getpid()));
    fs::create_directories(out.dir / "linux-runtime");
    std::error_code ec;
    fs::create_symlink(QM_WHISPER_STAND_IN, out.dir / "linux-runtime" / "libwhisper.so.1", ec);
    ::setenv("QM_MODELS", out.dir.c_str(), 1);
    {
      std::ofstream model(out.dir / out.model_name);
      model << "whisper stand-in\nlanguage en\n";
      for (int i = 0; i < 400; ++i) model << "word" << i << "\n";
    }
    out.digest = qm_ai::file_sha256(out.dir / out.model_name).value_or("");
    // A minute of speech: a paragraph spoken, made 16 kHz mono 16-bit and cut to 60 s.
    const fs::path raw = out.dir / "raw.wav";
    out.speech = out.dir / "speech.wav";
    std::string text;
    for (int i = 0; i < 12; ++i)
      text += "Every screen recording tells a story, one short sentence at a time. ";
    const std::string speak = "espeak-ng -s 150 -w " + raw.string() + " '" + text + "' 2>/dev/null";
    const std::string convert = "ffmpeg -v error -y -stream_loop -1 -i " + raw.string() + " -t " +
                                std::to_string(k_speech_seconds) +
                                " -ar 16000 -ac 1 -c:a pcm_s16le " + out.speech.string();
    if (std::system(speak.c_str()) != 0 || std::system(convert.c_str()) != 0)
      out.error = "espeak-ng or ffmpeg failed";
    return out;
#endif
  }();
  static const RemoveAtExit cleanup{s.dir};
  return s;
}

void BM_TranscribeStandIn60s(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  tr::TranscribeRequest request;
  request.audio = s.speech;
  request.language = "en";
  std::size_t words = 0;
  for (auto _ : state) {
    auto got = tr::transcribe_whisper_using(request, {}, tr::cpu_features(),
                                            {s.model_name, 1000, s.digest});
    if (!got) {
      state.SkipWithError(got.error().text().c_str());
      return;
    }
    words = got->words.size();
  }
  state.counters["words"] = static_cast<double>(words);
  // Seconds of work per second of speech: below 1 is faster than the speech plays.
  state.counters["real_time_factor"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * k_speech_seconds,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TranscribeStandIn60s)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
