// What `design_review` costs on a 20 s promo made the way an agent makes one, through tool calls
// on the tool server's own road (files, the host's renderer on the machine's Vulkan device):
// a moving background, a headline, footage with an entrance, a colour emoji, two captions, a
// checklist, an end card and music. The processor time of one review (every thread of the
// process) is reported beside ffmpeg's for decoding the promo's footage and music once, in the
// same run. `QM_BENCH_REVIEW_ANSWER=<file>` writes the review's answer there, so that two builds
// can be compared byte for byte. Run with VK_ICD_FILENAMES naming lavapipe on a machine without a
// GPU.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "../common/run_program.hpp"
#include "qm/engine/export/drawing_warm_up.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/offline/router.hpp"
#include "title_project.hpp"
#include "tool_session.hpp"

namespace design_review_bench {

namespace fs = std::filesystem;
using nlohmann::json;

double process_cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The processor time (user + system) of a program run to its end; negative when it failed.
double program_cpu_seconds(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  rusage used{};
  ::wait4(pid, &status, 0, &used);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  const auto seconds = [](const timeval& v) {
    return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) / 1e6;
  };
  return seconds(used.ru_utime) + seconds(used.ru_stime);
}

struct Promo : qm_bench::ToolSession {
  fs::path footage, music;
  std::jthread device_ahead;
};

std::int64_t us(double seconds) { return static_cast<std::int64_t>(seconds * 1'000'000); }

std::unique_ptr<Promo> make_promo() {
  auto p = std::make_unique<Promo>();
  // `QM_BENCH_CACHE_HOME` keeps the renderer's caches (shaders, pipelines) from run to run, for
  // the first review of a process on a machine that has drawn before.
  const fs::path library = p->make_home("qm-review-bench", std::getenv("QM_BENCH_CACHE_HOME"));
  if (library.empty()) return p;
  p->footage = library / "footage.mp4";
  p->music = library / "music.m4a";
  if (!qm_bench::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc2=s=1280x720:r=30:d=8", "-c:v", "libx264", "-preset",
                              "veryfast", "-pix_fmt", "yuv420p", p->footage.string()}) ||
      !qm_bench::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "aevalsrc=0.3*sin(2*PI*220*t)*exp(-8*mod(t\\,0.5)):s=48000:d=20",
                              "-c:a", "aac", "-b:a", "128k", p->music.string()})) {
    p->error = "ffmpeg could not make the promo's media";
    return p;
  }
  // As the tool server does at its start, unless `QM_BENCH_REVIEW_COLD_DEVICE=1` leaves the
  // device to the first review.
  if (const char* cold = std::getenv("QM_BENCH_REVIEW_COLD_DEVICE"); !cold || *cold != '1')
    p->device_ahead = qm_engine::export_::start_drawing_ahead();
  p->files = std::make_unique<qm_mcp::offline::FileHost>(library / "Projects", library / "Exports");
  p->router = std::make_unique<qm_mcp::offline::Router>(*p->files, /*offline=*/true);

  p->call("project_new", {{"title", "Tasklight promo"}});
  p->call("recipe_add", {{"recipe", "aurora"}, {"start", 0}, {"duration", us(20)}});
  p->call("recipe_add", {{"recipe", "kicker_headline"},
                         {"start", 0},
                         {"duration", us(3)},
                         {"text", "Tasklight"},
                         {"subtitle", "PLAN LESS. SHIP MORE."}});
  const json added =
      p->call("media_add", {{"path", p->footage.string()}, {"start", us(3)}, {"duration", us(8)}});
  if (!qm_bench::failed(added)) {
    const json a = qm_bench::answer_of(added);
    const std::string clip = a.contains("added_clip_ids")
                                 ? a["added_clip_ids"][0].get<std::string>()
                                 : a.value("clip_id", "");
    p->call("preset_apply", {{"preset_id", "animate.entrance.slide_up"},
                             {"target", clip},
                             {"start", us(3)},
                             {"duration", us(8)}});
  }
  p->call("clip_add_emoji",
          {{"emoji", "rocket"},
           {"look", "color"},
           {"start", us(4)},
           {"duration", us(4)},
           {"rect", {{"x", 0.78}, {"y", 0.08}, {"width", 0.14}, {"height", 0.25}}}});
  p->call("caption_add", {{"text", "Plan less, ship more"}, {"start", us(4)}, {"duration", us(3)}});
  p->call("caption_add",
          {{"text", "Your week, in one list"}, {"start", us(7)}, {"duration", us(4)}});
  p->call("recipe_add", {{"recipe", "checklist"},
                         {"start", us(11)},
                         {"duration", us(4)},
                         {"words", {"Plan the week", "Share with the team", "Ship on Friday"}}});
  p->call("recipe_add", {{"recipe", "logo_reveal"},
                         {"start", us(15)},
                         {"duration", us(2)},
                         {"text", "TASKLIGHT"},
                         {"subtitle", "Out now"}});
  p->call("preset_apply", {{"preset_id", "graphic.cta.download_button"},
                           {"start", us(17)},
                           {"duration", us(3)},
                           {"values",
                            {{"heading", "Tasklight"},
                             {"subheading", "Plan less, ship more"},
                             {"button", "Get it free"}}}});
  p->call("music_add", {{"path", p->music.string()}, {"duration", us(20)}});
  return p;
}

Promo& promo() {
  static std::unique_ptr<Promo> made = make_promo();
  return *made;
}

void BM_DesignReviewPromo(benchmark::State& state) {
  Promo& p = promo();
  if (!p.error.empty()) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  const json args{{"remember", false}};
  double cpu = 0;
  // The first review pays for the renderer's start as well (shaders, decoders): reported on its
  // own and left out of the rest.
  double first_wall = 0;
  // `QM_BENCH_REVIEW_FRAME_FIRST=1` draws a frame before it, so the renderer's start is told
  // apart from what the review itself loads the first time.
  if (const char* frame = std::getenv("QM_BENCH_REVIEW_FRAME_FIRST"); frame && *frame == '1') {
    const double before = process_cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    (void)p.router->call("render_frame", {{"time", 1}, {"width", 640}});
    state.counters["frame_first_wall_ms"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e3;
    state.counters["frame_first_cpu_ms"] = (process_cpu_seconds() - before) * 1e3;
  }
  const double first_before = process_cpu_seconds();
  {
    const auto t0 = std::chrono::steady_clock::now();
    (void)p.router->call("design_review", args);
    first_wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double first_cpu = process_cpu_seconds() - first_before;
  json last;
  for (auto _ : state) {
    const double before = process_cpu_seconds();
    last = p.router->call("design_review", args);
    cpu += process_cpu_seconds() - before;
    if (qm_bench::failed(last)) {
      state.SkipWithError(last.dump().c_str());
      return;
    }
  }
  const double reference =
      program_cpu_seconds({"ffmpeg", "-v", "error", "-i", p.footage.string(), "-i",
                           p.music.string(), "-map", "0:v", "-map", "1:a", "-f", "null", "-"});
  const double per_review = cpu / static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = per_review * 1e3;
  state.counters["first_cpu_ms"] = first_cpu * 1e3;
  state.counters["first_wall_ms"] = first_wall * 1e3;
  if (reference > 0) {
    state.counters["ffmpeg_decode_cpu_ms"] = reference * 1e3;
    state.counters["cpu_ratio"] = per_review / reference;
  }
  if (const char* out = std::getenv("QM_BENCH_REVIEW_ANSWER")) {
    // Clip ids are made afresh by each run: they are written as their place in the project.
    std::string text = qm_bench::answer_of(last).dump(2);
    const json clips = qm_bench::answer_of(p.router->call("project_get", json::object()));
    std::size_t n = 0;
    if (clips.contains("clips"))
      for (const json& c : clips["clips"]) {
        const std::string id = c.value("id", "");
        const std::string name = "clip " + std::to_string(n++);
        for (std::size_t at; !id.empty() && (at = text.find(id)) != std::string::npos;)
          text.replace(at, id.size(), name);
      }
    std::ofstream(out) << text << '\n';
  }
}

// `QM_BENCH_REVIEW_ROUNDS` sets the reviews timed (3), more for a profile of the warm review.
const bool registered = [] {
  const char* rounds = std::getenv("QM_BENCH_REVIEW_ROUNDS");
  const long n = rounds ? std::strtol(rounds, nullptr, 10) : 3;
  benchmark::RegisterBenchmark("BM_DesignReviewPromo", BM_DesignReviewPromo)
      ->Iterations(n > 0 ? n : 3)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace design_review_bench
