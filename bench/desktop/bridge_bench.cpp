// Command round trips through the bridge as the shell hands them over (JSON body read, command
// dispatched, answer written), on a recording shell: project_get of 100 and 1,000 clips, and a
// command_execute of clip_modify. Each iteration is timed alone, and the median and the 99th
// percentile are reported beside the mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "front/bridge.hpp"
#include "front/dispatch.hpp"
#include "secrets/secret_store.hpp"
#include "shell/recording_shell.hpp"
#include "support/bridge_call.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qm_desktop;
using nlohmann::json;

// A whole program in its own temporary folder, filled with the given number of clips. Benchmarks
// build it before their timed loop, so setup stays out of the samples.
struct Program {
  explicit Program(int clips) {
    char pattern[] = "/tmp/qm-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    app = std::make_unique<app::App>(shell, app::options_in(root));
    send("project_new", R"({"title": "Bench"})");
    json calls = json::array();
    for (int i = 0; i < clips; ++i)
      calls.push_back(
          {{"command", "clip_add_text"},
           {"args", {{"text", "Title " + std::to_string(i)}, {"start", (i % 200) * 50000}}}});
    send("command_batch", json{{"label", "Clips"}, {"calls", calls}}.dump());
    first_clip = json::parse(send("project_get", "{}").body)["timeline"]["clips"][0]["id"];
  }
  // The app goes first, so it is no longer running on the folder when that is deleted. The error
  // code keeps a failed removal from throwing out of the destructor.
  ~Program() {
    app.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  web::WebResponse send(const std::string& name, std::string body) {
    return testing::bridge_answer(
        *app, testing::own_call(name, std::move(body), "quillmont://app/index.html#/editor"));
  }

  fs::path root;
  // Declared before app, which is constructed with a reference to it: members are destroyed in
  // reverse order, so the shell outlives the app.
  shell::RecordingShell shell;
  std::unique_ptr<app::App> app;
  std::string first_clip;
};

// Sorts the caller's samples in place. For 1,000 samples the median is element 500 and the 99th
// percentile element 990; with none, no counters are set.
void report(benchmark::State& state, std::vector<double>& micros) {
  std::ranges::sort(micros);
  if (micros.empty()) return;
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// The inner clock covers only body(), while the library's own mean also includes the clock reads
// and the push_back.
template <class Body>
void timed(benchmark::State& state, Body body) {
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  report(state, micros);
}

void BM_ProjectGet(benchmark::State& state) {
  Program program(static_cast<int>(state.range(0)));
  // Overwritten on each call, so the counter reports the size of the last answer.
  std::size_t bytes = 0;
  timed(state, [&] {
    auto r = program.send("project_get", "{}");
    bytes = r.body.size();
    benchmark::DoNotOptimize(r);
  });
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ProjectGet)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ClipModify(benchmark::State& state) {
  Program program(static_cast<int>(state.range(0)));
  // Lives outside the body so it carries over between calls: the opacity goes 0.1, 0.2 up to 0.9,
  // then 0, and each call makes a real change.
  int n = 0;
  timed(state, [&] {
    // Building and dumping this request is inside the timed body, so its cost is part of each
    // sample.
    const json call = {
        {"call",
         {{"command", "clip_modify"},
          {"args", {{"clip_ids", {program.first_clip}}, {"opacity", (++n % 10) / 10.0}}}}}};
    auto r = program.send("command_execute", call.dump());
    // A refused command could return quickly and pass for a good time, so anything but 200 ends
    // the run.
    if (r.status != 200) std::abort();
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_ClipModify)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
