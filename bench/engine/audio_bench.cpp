// Program sound of eight streamed 60 s AAC sources, mixed in export-sized blocks (1,600 frames,
// one 30 fps frame), against ffmpeg's own `amix` of the same files, run in the same process.
// bench/engine/audio_mix_compare.sh prints both and their ratio.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "qm/core/model/project/project.hpp"
#include "qm/engine/audio/mixer.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kSources = 8;
constexpr int kSeconds = 60;
constexpr std::size_t kBlock = 1600;

bool run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The bench's scratch folder, removed when the program ends.
const fs::path& scratch_dir() {
  static const struct Scratch {
    fs::path path = fs::temp_directory_path() / ("qm-audio-bench-" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(path); }
    ~Scratch() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } scratch;
  return scratch.path;
}

const std::vector<fs::path>& sources() {
  static const std::vector<fs::path> files = [] {
    const auto& dir = scratch_dir();
    std::vector<fs::path> out;
    for (int i = 0; i < kSources; ++i) {
      const auto path = dir / ("source" + std::to_string(i) + ".m4a");
      const std::string src = "sine=frequency=" + std::to_string(110 * (i + 1)) +
                              ":sample_rate=48000:duration=" + std::to_string(kSeconds);
      if (!run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                "-i", src, "-ac", "2", "-c:a", "aac", "-b:a", "160k", path.string()}))
        std::fprintf(stderr, "[bench] could not make %s\n", path.c_str());
      out.push_back(path);
    }
    return out;
  }();
  return files;
}

// A 60 s audio file as a media entry of the project.
const qm_core::model::media::MediaRef& add_audio(qm_core::model::project::Project& project,
                                                 const fs::path& file) {
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = file.string();
  m.kind = qm_core::model::media::MediaKind::audio;
  m.duration = qm_core::Time::from_secs(kSeconds);
  m.has_audio = true;
  project.media.push_back(m);
  return project.media.back();
}

qm_core::model::project::Project eight_lane_project() {
  auto project = qm_core::model::project::new_project("bench");
  for (int i = 0; i < kSources; ++i) {
    const auto& m = add_audio(project, sources()[static_cast<std::size_t>(i)]);
    auto c = qm_core::model::clip::Clip::make(qm_core::model::clip::ClipKind::Music,
                                              qm_core::model::clip::TrackKind::Music,
                                              qm_core::Time{}, qm_core::Time::from_secs(kSeconds));
    c.media_id = m.id;
    c.lane_index = static_cast<std::uint16_t>(i);
    c.volume = 0.2f;
    project.timeline.clips.push_back(c);
  }
  return project;
}

// Mixes the benchmark's whole span block by block; the sum keeps the work from being dropped.
// With `bits`, a 32-bit FNV-1a hash of every sample's bits, so that two builds can be checked
// to mix the very same sound.
double mix_whole_span(qm_engine::audio::AudioMixer& mixer, std::uint32_t* bits = nullptr) {
  const std::size_t blocks = kSeconds * 48000 / kBlock;
  double sum = 0;
  std::uint32_t hash = 2166136261u;
  for (std::size_t j = 0; j < blocks; ++j) {
    const qm_core::Time at{static_cast<std::int64_t>(j * kBlock) * 125 / 6};
    const auto block = mixer.render(at, kBlock);
    sum += block[0];
    if (bits)
      for (const float v : block) hash = (hash ^ std::bit_cast<std::uint32_t>(v)) * 16777619u;
  }
  if (bits) *bits = hash;
  return sum;
}

void BM_MixEightStreamedAac(benchmark::State& state) {
  const auto project = eight_lane_project();
  for (auto _ : state) {
    auto mixer = qm_engine::audio::AudioMixer::make(project);
    benchmark::DoNotOptimize(mix_whole_span(mixer));
  }
  state.counters["audio_seconds"] = kSeconds;
}
BENCHMARK(BM_MixEightStreamedAac)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FfmpegAmixEight(benchmark::State& state) {
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
  for (const auto& p : sources()) {
    argv.push_back("-i");
    argv.push_back(p.string());
  }
  argv.insert(argv.end(), {"-filter_complex", "amix=inputs=8", "-f", "null", "-"});
  for (auto _ : state)
    if (!run(argv)) state.SkipWithError("ffmpeg failed");
  state.counters["audio_seconds"] = kSeconds;
}
BENCHMARK(BM_FfmpegAmixEight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A 60 s voice-over: four microphone lanes, each two clips with a 1 s gap that room tone fills,
// every clip through the whole voice chain (enhance, hence denoise, the podcast sound and a
// character). The rate counter is seconds of sound per second of CPU, all the process's threads
// together; under `taskset -c <one processor>` the mixer starts no effect threads, which gives
// the one-core figure.
constexpr int kVoices = 4;

const std::vector<fs::path>& voices() {
  static const std::vector<fs::path> files = [] {
    const auto& dir = scratch_dir();
    std::vector<fs::path> out;
    for (int i = 0; i < kVoices; ++i) {
      const auto path = dir / ("voice" + std::to_string(i) + ".wav");
      const std::string f0 = std::to_string(110 + 30 * i);
      const std::string expr = "0.2*(sin(2*PI*" + f0 + "*t)+0.4*sin(4*PI*" + f0 +
                               "*t))*max(0\\,sin(2*PI*0.7*t))+0.01*(random(0)-0.5)";
      if (!run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                "-i",
                "aevalsrc=exprs=" + expr + "|" + expr + ":s=48000:d=" + std::to_string(kSeconds),
                "-c:a", "pcm_f32le", path.string()}))
        std::fprintf(stderr, "[bench] could not make %s\n", path.c_str());
      out.push_back(path);
    }
    return out;
  }();
  return files;
}

qm_core::model::project::Project voice_over_project() {
  namespace snd = qm_core::model::sound;
  auto project = qm_core::model::project::new_project("bench");
  for (int i = 0; i < kVoices; ++i) {
    const auto& m = add_audio(project, voices()[static_cast<std::size_t>(i)]);
    for (const std::int64_t start_ms : {0, 30500}) {
      auto c = qm_core::model::clip::Clip::make(qm_core::model::clip::ClipKind::MicrophoneAudio,
                                                qm_core::model::clip::TrackKind::Microphone,
                                                qm_core::Time::from_ms(start_ms),
                                                qm_core::Time::from_ms(29500));
      c.media_id = m.id;
      c.source_in = qm_core::Time::from_ms(start_ms);
      c.lane_index = static_cast<std::uint16_t>(i);
      c.volume = 0.25f;
      snd::VoiceFx voice;
      voice.preset = snd::VoicePreset::Podcast;
      voice.amount = 0.8f;
      voice.enhance = 0.6f;
      voice.character = snd::VoiceCharacter::Deep;
      voice.character_amount = 0.5f;
      c.voice = voice;
      project.timeline.clips.push_back(c);
    }
    qm_core::model::timeline::LaneState lane;
    lane.key = {qm_core::model::clip::TrackKind::Microphone, static_cast<std::uint16_t>(i)};
    lane.room_tone = true;
    project.timeline.lanes.push_back(lane);
  }
  return project;
}

void BM_MixFourVoicesThroughTheFullChain(benchmark::State& state) {
  const auto project = voice_over_project();
  std::uint32_t bits = 0;
  for (auto _ : state) {
    auto mixer = qm_engine::audio::AudioMixer::make(project);
    if (mixer.room_tone_beds.size() != kVoices) state.SkipWithError("room tone beds missing");
    benchmark::DoNotOptimize(mix_whole_span(mixer, &bits));
  }
  state.counters["sound_s_per_cpu_s"] =
      benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
  // The mix's bits: equal in two builds when both mix the same sound.
  state.counters["output_hash"] = static_cast<double>(bits);
}
BENCHMARK(BM_MixFourVoicesThroughTheFullChain)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(3);

}  // namespace
