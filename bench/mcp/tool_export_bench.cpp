// The export a person makes through the tool server: a project built by tool calls with their
// defaults (`project_new`, so motion blur is on; `media_add` of a 1920x1080 video, which covers
// the canvas; a title; built-in music; an emoji; the camera flash effect on the footage), written
// by `export_video` as an MP4 at 1920x1080, 30 fps (VP9 with AAC); and, in the same run, ffmpeg
// making the same picture and sound with the same encoder settings (decoding, the title by
// drawtext, the effect's half-second flash by eq, the footage's sound mixed with the music and
// limited, libvpx-vp9 realtime speed 8
// quality 27 with a key frame every two seconds and row threads, AAC at 192 kbit/s, on as many
// encoder threads as ours takes of the processors the process may use). Prints the processor
// time (every thread of each process) and the wall time of both, and their ratios. 10 s and
// 40 s. Two more projects of 10 s, the footage with its sound alone: under a whole-clip "Bloom"
// (ffmpeg's glow of it: split, gblur=sigma=20, blend=screen), and placed at 60% of the canvas
// (rect 0.2, 0.2, 0.6, 0.6; ffmpeg scales it to 1152x648 and lays it on the canvas colour).
// The processors are the caller's: run it under `taskset -c 0-3` for four.
//
// `QM_TOOL_EXPORT_BLUR=off` switches the project's motion blur off before exporting, for the
// same project with and without it; `QM_TOOL_EXPORT_KEEP=<folder>` keeps both files there. The
// first export of a process also starts the GPU and builds its pipelines: a frame is drawn
// first (its processor time printed apart), so each export is measured as a warm process makes
// it. Run with VK_ICD_FILENAMES naming lavapipe on a machine without a GPU.

#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "../common/run_program.hpp"
#include "../engine/processor_time.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/offline/router.hpp"
#include "title_project.hpp"
#include "tool_session.hpp"

namespace tool_export_bench {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using qm_bench::cpu_seconds;

constexpr const char* kTitle = "Quarterly launch";

struct Session : qm_bench::ToolSession {
  fs::path footage, music;
};

std::int64_t us(int seconds) { return std::int64_t(seconds) * 1'000'000; }

// What the project holds besides its footage.
enum class Kind : std::int64_t { launch, bloom, placed };

// The VP9 encoder's threads our export takes of the processors this process may use: half, at
// least two; all of one or two.
int encoder_threads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cpus = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return cpus <= 2 ? std::max(cpus, 1) : std::max(2, cpus / 2);
}

// A new server in a private home, with the project of `seconds` made in it.
std::unique_ptr<Session> make_session(int seconds, Kind kind) {
  auto s = std::make_unique<Session>();
  const fs::path library = s->make_home("qm-tool-export");
  if (library.empty()) return s;
  s->footage = library / "footage.mp4";
  const std::string d = std::to_string(seconds);
  if (!qm_bench::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc2=s=1920x1080:r=30:d=" + d, "-f", "lavfi", "-i",
                              "sine=f=330:d=" + d, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                              "aac", s->footage.native()})) {
    s->error = "ffmpeg could not make the footage";
    return s;
  }
  s->files = std::make_unique<qm_mcp::offline::FileHost>(library / "Projects", library / "Exports");
  s->router = std::make_unique<qm_mcp::offline::Router>(*s->files, /*offline=*/true);

  s->call("project_new", {{"title", "Launch export"}});
  json media = {{"path", s->footage.string()}};
  if (kind == Kind::placed)
    media["rect"] = {{"x", 0.2}, {"y", 0.2}, {"width", 0.6}, {"height", 0.6}};
  const json added = s->call("media_add", media);
  const std::string clip = qm_bench::failed(added) ? std::string() : [&] {
    const json a = qm_bench::answer_of(added);
    return a.contains("added_clip_ids") ? a["added_clip_ids"][0].get<std::string>()
                                        : a.value("clip_id", "");
  }();
  if (kind == Kind::bloom) s->call("clip_effect_use", {{"clip_id", clip}, {"name", "Bloom"}});
  if (kind == Kind::launch) {
    s->call("clip_add_text", {{"text", kTitle}, {"start", 0}, {"duration", us(seconds)}});
    s->call("music_add", {{"id", "track-01-punchy-launch"}, {"duration", us(seconds)}});
    s->call("clip_add_emoji",
            {{"emoji", "rocket"},
             {"start", 0},
             {"duration", us(seconds)},
             {"rect", {{"x", 0.8}, {"y", 0.7}, {"width", 0.12}, {"height", 0.2}}}});
    if (!clip.empty()) s->call("clip_effect_use", {{"clip_id", clip}, {"name", "Camera flash"}});
  }
  if (const char* blur = std::getenv("QM_TOOL_EXPORT_BLUR"); blur && std::string(blur) == "off")
    s->call("batch",
            {{"label", "No blur"},
             {"calls",
              json::array({{{"command", "project_set_motion_blur"}, {"args", {{"on", false}}}}})}});
  // The built-in music lives in the program's packs: ffmpeg reads a compressed track of the same
  // length and shape (stereo, 48 kHz) in its place.
  s->music = library / "music.m4a";
  if (s->error.empty() &&
      !qm_bench::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "aevalsrc=0.3*sin(2*PI*220*t)|0.3*sin(2*PI*330*t):s=48000:d=" + d,
                              "-c:a", "aac", "-b:a", "192k", s->music.native()}))
    s->error = "ffmpeg could not make the music";
  return s;
}

// ffmpeg's picture and sound of the project: the footage is input 0, the music input 1.
std::string ffmpeg_graph(Kind kind) {
  switch (kind) {
    case Kind::bloom:
      return "[0:v]split[p][g];[g]gblur=sigma=20[b];[p][b]blend=all_mode=screen[v];[0:a]anull[a]";
    case Kind::placed:
      return "color=c=0x09090b:s=1920x1080:r=30[bg];[0:v]scale=1152:648[s];"
             "[bg][s]overlay=384:216:shortest=1[v];[0:a]anull[a]";
    case Kind::launch:
      break;
  }
  return std::string("[0:v]drawtext=text='") + kTitle +
         "':fontsize=96:fontcolor=white:x=(w-tw)/2:y=(h-th)/2,"
         "eq=brightness=0.3:enable='between(t,0,0.5)'[v];"
         "[0:a][1:a]amix=inputs=2,alimiter=limit=0.84[a]";
}

void BM_ToolExportAt1080p(benchmark::State& state) {
  const int seconds = int(state.range(0));
  const Kind kind = Kind(state.range(1));
  const char* kind_name = kind == Kind::bloom    ? "bloom"
                          : kind == Kind::placed ? "placed"
                                                 : "launch";
  auto session = make_session(seconds, kind);
  Session& s = *session;
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  // The GPU's start and its pipelines, paid once a process.
  const double warm_before = cpu_seconds(RUSAGE_SELF);
  s.call("render_frame", {{"time", 1}, {"width", 1920}});
  const double warm_cpu = cpu_seconds(RUSAGE_SELF) - warm_before;
  for (auto _ : state) {
    const double cpu_before = cpu_seconds(RUSAGE_SELF);
    const auto a = Clock::now();
    const json exported = s.call("export_video", {{"format", "mp4"}, {"path", "ours.mp4"}});
    const double ours = std::chrono::duration<double>(Clock::now() - a).count();
    const double our_cpu = cpu_seconds(RUSAGE_SELF) - cpu_before;
    if (!s.error.empty()) {
      state.SkipWithError(s.error.c_str());
      break;
    }
    const std::string our_file = qm_bench::answer_of(exported).value("path", "");
    const std::string d = std::to_string(seconds);
    const fs::path theirs_file = s.root / "ffmpeg.mp4";
    const std::vector<std::string> argv = {"ffmpeg",
                                           "-v",
                                           "error",
                                           "-y",
                                           "-i",
                                           s.footage.native(),
                                           "-i",
                                           s.music.native(),
                                           "-filter_complex",
                                           ffmpeg_graph(kind),
                                           "-map",
                                           "[v]",
                                           "-map",
                                           "[a]",
                                           "-c:v",
                                           "libvpx-vp9",
                                           "-b:v",
                                           "0",
                                           "-crf",
                                           "27",
                                           "-deadline",
                                           "realtime",
                                           "-cpu-used",
                                           "8",
                                           "-g",
                                           "60",
                                           "-row-mt",
                                           "1",
                                           "-lag-in-frames",
                                           "0",
                                           "-threads",
                                           std::to_string(encoder_threads()),
                                           "-c:a",
                                           "aac",
                                           "-b:a",
                                           "192k",
                                           "-ar",
                                           "48000",
                                           "-t",
                                           d,
                                           theirs_file.native()};
    const double children_before = cpu_seconds(RUSAGE_CHILDREN);
    const auto b = Clock::now();
    if (!qm_bench::run_program(argv)) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
    const double theirs = std::chrono::duration<double>(Clock::now() - b).count();
    const double their_cpu = cpu_seconds(RUSAGE_CHILDREN) - children_before;
    if (const char* keep = std::getenv("QM_TOOL_EXPORT_KEEP"); keep && *keep) {
      std::error_code ec;
      fs::create_directories(keep, ec);
      fs::copy_file(our_file, fs::path(keep) / ("ours-" + d + "s-" + kind_name + ".mp4"),
                    fs::copy_options::overwrite_existing, ec);
      fs::copy_file(theirs_file, fs::path(keep) / ("ffmpeg-" + d + "s-" + kind_name + ".mp4"),
                    fs::copy_options::overwrite_existing, ec);
    }
    std::printf(
        "[tool export %ds %s] processor time: ours %.2f s, ffmpeg %.2f s (ratio %.2f); wall: "
        "ours %.2f s, ffmpeg %.2f s (ffmpeg / ours %.2f); VP9 on %d threads; the GPU's start "
        "before it %.2f s\n",
        seconds, kind_name, our_cpu, their_cpu, our_cpu / their_cpu, ours, theirs, theirs / ours,
        encoder_threads(), warm_cpu);
    state.counters["our_cpu_s"] = our_cpu;
    state.counters["ffmpeg_cpu_s"] = their_cpu;
    state.counters["cpu_ratio"] = our_cpu / their_cpu;
    state.counters["our_wall_s"] = ours;
    state.counters["ffmpeg_wall_s"] = theirs;
    state.counters["wall_ratio"] = theirs / ours;
  }
}
BENCHMARK(BM_ToolExportAt1080p)
    ->ArgNames({"seconds", "kind"})
    ->Args({10, std::int64_t(Kind::launch)})
    ->Args({40, std::int64_t(Kind::launch)})
    ->Args({10, std::int64_t(Kind::bloom)})
    ->Args({10, std::int64_t(Kind::placed)})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace tool_export_bench
