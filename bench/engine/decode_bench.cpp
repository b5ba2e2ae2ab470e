// Sequential footage reading: 10 s of 1080p30 H.264 through the decoder pool with read-ahead,
// against `ffmpeg -i f.mp4 -pix_fmt nv12 -f null -` on the same file in the same run. Each
// iteration times both, so machine load falls on both alike; "ratio" is pool fps / ffmpeg fps,
// "cpu_ratio" ffmpeg's processor time over the pool's (every thread of each counted).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "processor_time.hpp"
#include "qm/engine/decode/pool.hpp"

// The benchmark reads one generated clip twice per iteration, first frame by frame through a fresh
// decoder pool, then through an ffmpeg child process that discards its output. Wall and processor
// time are summed separately for each side across the iterations, and the counters are worked out
// from those sums after the loop. The clip is made before timing starts, so its encoding isn't
// measured.
extern char** environ;

namespace {

namespace pool = qm_engine::decode::pool;
using qm_bench::cpu_seconds;

// True only when the program started and exited with status 0. `argv` is taken by value because
// posix_spawnp wants mutable char pointers, which must stay valid until it returns. Stdin and
// stdout go to /dev/null, while stderr is inherited, so ffmpeg's errors still show.
bool run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  // Waiting also adds the child's processor time to RUSAGE_CHILDREN, which the benchmark reads
  // right after.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// 10 s at 30 fps; must agree with `r=30:d=10` in footage().
constexpr int kFrames = 300;

// Made at the first call and kept on disk: a file already there is reused as it is, so a changed
// recipe needs a new file name. A failed encode isn't reported here; the caller checks that the
// file exists.
const std::string& footage() {
  static const std::string path = [] {
    const char* dir = std::getenv("QM_BENCH_WORK_DIR");
    auto folder = std::filesystem::path(dir ? dir : std::filesystem::temp_directory_path()) /
                  "quillmont-decode-bench";
    std::filesystem::create_directories(folder);
    auto file = folder / "1080p30.mp4";
    if (!std::filesystem::exists(file)) {
      run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
           "testsrc2=s=1920x1080:r=30:d=10", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
           "yuv420p", file.string()});
    }
    return file.string();
  }();
  return path;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PoolReadAheadVsFfmpeg(benchmark::State& state) {
  const std::string& path = footage();
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("could not make the footage with ffmpeg");
    return;
  }
  double pool_s = 0, ffmpeg_s = 0, pool_cpu = 0, ffmpeg_cpu = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const double cpu0 = cpu_seconds(RUSAGE_SELF);
    auto t0 = std::chrono::steady_clock::now();
    pool::DecoderPool p;
    p.set_read_ahead(true);
    p.set_for_export(true);
    int got = 0;
    for (int i = 0; i < kFrames; ++i) {
      p.sweep();
      // Multiplying before dividing keeps the rounding from adding up: frame 1 is at 33,333 and
      // frame 299 at 9,966,666.
      auto a = pool::video_frame_at(p, path, i * 1'000'000LL / 30, 0);
      got += std::holds_alternative<qm_engine::decode::DecodedFrame>(a) ? 1 : 0;
      benchmark::DoNotOptimize(a);
    }
    pool_s += seconds_since(t0);
    pool_cpu += cpu_seconds(RUSAGE_SELF) - cpu0;
    frames += got;
    if (got != kFrames) state.SkipWithError("the pool missed frames");

    const double children0 = cpu_seconds(RUSAGE_CHILDREN);
    t0 = std::chrono::steady_clock::now();
    if (!run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-pix_fmt", "nv12", "-f", "null",
              "-"}))
      state.SkipWithError("ffmpeg failed");
    ffmpeg_s += seconds_since(t0);
    ffmpeg_cpu += cpu_seconds(RUSAGE_CHILDREN) - children0;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["pool_fps"] = kFrames * n / pool_s;
  state.counters["ffmpeg_fps"] = kFrames * n / ffmpeg_s;
  // Both sides read the same number of frames, so the frame counts cancel: 2 s for ffmpeg against
  // 1 s for the pool gives 2.
  state.counters["ratio"] = ffmpeg_s / pool_s;
  state.counters["pool_cpu_s"] = pool_cpu / n;
  state.counters["ffmpeg_cpu_s"] = ffmpeg_cpu / n;
  state.counters["cpu_ratio"] = ffmpeg_cpu / pool_cpu;
  state.counters["frames"] = static_cast<double>(frames) / n;
}
BENCHMARK(BM_PoolReadAheadVsFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
