// The VP9 file writer against the ffmpeg program encoding the same 300 1080p NV12 frames with
// the same settings, in the same run. Counters: frames per second of each and their ratio, and
// the processor time of each (every thread). The argument is the writer's road: 0 copies each
// picture in, 1 lends it its planes, as an export does, refilled from the source frame each time
// as an export's packing refills them.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "processor_time.hpp"
#include "qm/engine/encode/video_encoder.hpp"

// Times two VP9 encodes of identical pictures, turn by turn, and reports the totals as counters.
// The synthetic frames are built once in memory, handed straight to the writer, and also dumped to
// a raw file that the ffmpeg child process reads. Both encode functions return wall seconds, or -1
// on failure, and the benchmark loop adds up only pairs where both succeeded. The work directory
// has to outlive the loop, because the file sizes are read from it at the end.
extern char** environ;

namespace {

namespace enc = qm_engine::encode;
namespace fs = std::filesystem;
using qm_bench::cpu_seconds;

// The ffmpeg command line spells out this size, the 30 fps rate and crf 27 as text, so a change to
// the constants here must be repeated there.
constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr int kFrames = 300;
// One frame takes 1920 * 1080 * 3 / 2 = 3,110,400 bytes, so 30 need about 93 MB where 300 would
// need about 933 MB.
constexpr int kDistinct = 30;  // frames cycle, so the source fits in memory
constexpr std::uint8_t kQuality = 80;  // crf 27

// One NV12 picture without row padding: a full-size luma plane, then half as many rows of
// interleaved chroma pairs, each row also kWidth bytes long.
struct Frame {
  std::vector<std::uint8_t> luma, chroma;
};

std::vector<Frame> make_frames() {
  std::vector<Frame> frames(kDistinct);
  for (int n = 0; n < kDistinct; ++n) {
    Frame& f = frames[n];
    f.luma.resize(std::size_t(kWidth) * kHeight);
    f.chroma.resize(std::size_t(kWidth) * kHeight / 2);
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        // A diagonal triangle wave 400 pixels long that shifts by 12 each frame, so the encoder
        // has motion to follow.
        const std::uint32_t t = (x + y / 2 + 12 * n) % 400;
        // Left of or above the centre the unsigned subtraction wraps, but the square still comes
        // out right modulo 2^32: x = 0 gives 921600, the same as 960 * 960.
        const std::uint32_t ring = ((x - 960) * (x - 960) + (y - 540) * (y - 540) + 900 * n) / 4000;
        // The wave adds 0 to 100 and the rings 0 to 45, so luma stays within 24 to 169, inside
        // limited range, and the cast never truncates.
        f.luma[y * kWidth + x] =
            static_cast<std::uint8_t>(24 + (t < 200 ? t : 400 - t) / 2 + (ring % 16) * 3);
      }
    for (std::uint32_t y = 0; y < kHeight / 2; ++y)
      for (std::uint32_t x = 0; x < kWidth / 2; ++x) {
        f.chroma[y * kWidth + 2 * x] = static_cast<std::uint8_t>(96 + (x + 8 * n) % 64);
        f.chroma[y * kWidth + 2 * x + 1] = static_cast<std::uint8_t>(160 - (y * 64) / kHeight);
      }
  }
  return frames;
}

// The clock covers opening the encoder, all 300 frames and the finish, to match the ffmpeg side,
// where process start and file completion count too.
double write_with_writer(const std::vector<Frame>& frames, const fs::path& out, bool lend) {
  enc::VideoEncoderSettings s;
  s.path = out.native();
  s.width = kWidth;
  s.height = kHeight;
  s.fps = 30;
  s.constant_quality = true;
  s.quality = kQuality;
  s.codec = enc::VideoCodec::Vp9;
  const auto start = std::chrono::steady_clock::now();
  auto e = enc::VideoEncoder::open(s);
  if (!e) return -1;
  std::vector<std::uint8_t> luma, chroma;
  for (int i = 0; i < kFrames; ++i) {
    const Frame& f = frames[i % kDistinct];
    if (lend) {
      // Both planes are refilled in full on each pass, so nothing depends on what the previous
      // call left in them. The copy is part of the measured time.
      luma.assign(f.luma.begin(), f.luma.end());
      chroma.assign(f.chroma.begin(), f.chroma.end());
      if (!e->write_frame(luma, chroma)) return -1;
    } else if (!e->write_frame({kWidth, kHeight, f.luma, kWidth, f.chroma, kWidth})) {
      return -1;
    }
  }
  // Finishing consumes the encoder and must come before the clock is read, or work still pending
  // would go uncounted.
  if (!std::move(*e).finish()) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double write_with_ffmpeg(const fs::path& yuv, const fs::path& out) {
  // The writer's settings: realtime deadline, cpu-used 8, row threads, crf 27 at no target
  // bitrate, keyframes every 60 frames, BT.709 limited range; threads as the program chooses.
  const std::vector<std::string> argv = {"ffmpeg",
                                         "-v",
                                         "error",
                                         "-y",
                                         "-f",
                                         "rawvideo",
                                         "-pix_fmt",
                                         "nv12",
                                         "-s",
                                         "1920x1080",
                                         "-r",
                                         "30",
                                         "-i",
                                         yuv.native(),
                                         "-c:v",
                                         "libvpx-vp9",
                                         "-deadline",
                                         "realtime",
                                         "-cpu-used",
                                         "8",
                                         "-row-mt",
                                         "1",
                                         "-crf",
                                         "27",
                                         "-b:v",
                                         "0",
                                         "-g",
                                         "60",
                                         "-pix_fmt",
                                         "yuv420p",
                                         "-color_primaries",
                                         "bt709",
                                         "-color_trc",
                                         "bt709",
                                         "-colorspace",
                                         "bt709",
                                         "-color_range",
                                         "tv",
                                         out.native()};
  std::vector<char*> args;
  // These pointers borrow the strings in argv, which must stay alive and unchanged until the
  // spawn. The cast only satisfies the char* signature.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // posix_spawnp returns an error number rather than setting errno, and looks the program up on
  // PATH.
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal counts as failure too, not just a non-zero exit code.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Vp9WriterAgainstFfmpeg(benchmark::State& state) {
  const fs::path dir =
      fs::temp_directory_path() / ("qm-encode-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::vector<Frame> frames = make_frames();
  const fs::path yuv = dir / "same.yuv";
  {
    std::ofstream raw(yuv, std::ios::binary);
    // Same order and same cycling as in the writer's loop, luma before chroma as raw NV12 expects.
    // The enclosing block closes the stream, so the file is flushed before ffmpeg opens it.
    for (int i = 0; i < kFrames; ++i) {
      const Frame& f = frames[i % kDistinct];
      raw.write(reinterpret_cast<const char*>(f.luma.data()), std::streamsize(f.luma.size()));
      raw.write(reinterpret_cast<const char*>(f.chroma.data()), std::streamsize(f.chroma.size()));
    }
  }
  double ours = 0, theirs = 0, our_cpu = 0, their_cpu = 0;
  int runs = 0;
  for (auto _ : state) {
    // Alternating, so both see the same machine load.
    const double cpu0 = cpu_seconds(RUSAGE_SELF);
    const double a = write_with_writer(frames, dir / "writer.webm", state.range(0) == 1);
    our_cpu += cpu_seconds(RUSAGE_SELF) - cpu0;
    // Children's usage includes only processes already waited for, which holds here because
    // write_with_ffmpeg reaps its child before returning.
    const double children0 = cpu_seconds(RUSAGE_CHILDREN);
    const double b = write_with_ffmpeg(yuv, dir / "ffmpeg.webm");
    their_cpu += cpu_seconds(RUSAGE_CHILDREN) - children0;
    if (a <= 0 || b <= 0) {
      state.SkipWithError("an encode failed");
      break;
    }
    ours += a;
    theirs += b;
    ++runs;
  }
  // Without one complete pair the divisions below would have zero divisors.
  if (runs > 0) {
    state.counters["writer_fps"] = kFrames * runs / ours;
    state.counters["ffmpeg_fps"] = kFrames * runs / theirs;
    // The frame counts cancel out, so the times appear inverted: 5 s for the writer against 10 s
    // for ffmpeg gives 2, and above 1 the writer is faster.
    state.counters["ratio"] = theirs / ours;  // writer fps over ffmpeg fps
    state.counters["writer_cpu_s"] = our_cpu / runs;
    state.counters["ffmpeg_cpu_s"] = their_cpu / runs;
    state.counters["cpu_ratio"] = their_cpu / our_cpu;
    // Each iteration reuses the same two file names, so the sizes are those of the last run, not a
    // sum.
    state.counters["writer_bytes"] = double(fs::file_size(dir / "writer.webm"));
    state.counters["ffmpeg_bytes"] = double(fs::file_size(dir / "ffmpeg.webm"));
  }
  fs::remove_all(dir);
}
// Wall time is used because ffmpeg's work happens in another process, which this process's own
// processor time would miss.
BENCHMARK(BM_Vp9WriterAgainstFfmpeg)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
