// The work of a tool call apart from writing the project's file: the same calls as the file
// host's benchmark, through the tool layer onto a host held in memory, on projects of 1,000 and
// 10,000 text clips. Each call is timed on its own; the median and 99th percentile are reported.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "title_project.hpp"

namespace edit_work_bench {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Held {
  std::unique_ptr<qm_mcp::MemoryHost> host;
  std::vector<std::string> clip_ids;
};

using qm_bench::answer_of;
using qm_bench::failed;

// Fills the project with `batch` calls through the same dispatch as the timed calls. A failure is
// not reported here: it shows as fewer ids than clips asked for, which `timed` checks.
Held make(std::size_t clips) {
  Held h;
  h.host = std::make_unique<qm_mcp::MemoryHost>(
      qm_core::model::project::new_project("Edit work benchmark"));
  qm_bench::add_titles(
      clips, [&](const json& args) { return qm_mcp::dispatch::call_tool(*h.host, "batch", args); },
      h.clip_ids);
  return h;
}

// Each size is built once, on first use, and shared by the benchmarks, so the edits of one are
// still there for the next. Adding a size leaves earlier references valid, as std::map does not
// move its elements.
Held& held(std::size_t clips) {
  static std::map<std::size_t, Held> made;
  auto it = made.find(clips);
  if (it == made.end()) it = made.emplace(clips, make(clips)).first;
  return it->second;
}

// Needs at least one clip id. The counter runs on across calls and projects, so two calls in a row
// send different opacities: 0.5, 0.75, 0.5.
json modify_one(Held& h) {
  static int flip = 0;
  const std::string& id = h.clip_ids[h.clip_ids.size() / 2];
  return qm_mcp::dispatch::call_tool(*h.host, "clip_modify",
                                     {{"clip_ids", {id}}, {"opacity", (++flip % 2) ? 0.5 : 0.75}});
}

// Times `call` per iteration; `before` runs untimed ahead of each.
template <class Before, class Call>
void timed(benchmark::State& state, Before before, Call call) {
  const auto clips = static_cast<std::size_t>(state.range(0));
  Held& h = held(clips);
  if (h.clip_ids.size() != clips) {
    state.SkipWithError("the project could not be built");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    before(h);
    const auto t0 = Clock::now();
    const json r = call(h);
    const auto d = Clock::now() - t0;
    // Only d is counted, which keeps `before` and the check of the answer out of the result. This
    // needs UseManualTime() on the registration.
    state.SetIterationTime(std::chrono::duration<double>(d).count());
    ms.push_back(std::chrono::duration<double, std::milli>(d).count());
    if (failed(r)) {
      state.SkipWithError(r.dump().c_str());
      return;
    }
    benchmark::DoNotOptimize(r);
  }
  // With no samples the lookups below would read outside the vector.
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  // 200 samples give index 198, the second largest; up to 100 samples give the largest itself.
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_MemoryClipModify(benchmark::State& state) {
  timed(state, [](Held&) {}, modify_one);
}

void BM_MemoryProjectGetBrief(benchmark::State& state) {
  timed(
      state, [](Held&) {},
      [](Held& h) {
        return qm_mcp::dispatch::call_tool(*h.host, "project_get", {{"brief", true}});
      });
}

void BM_MemoryHistoryUndo(benchmark::State& state) {
  // The edit to take back is made in `before`, off the clock, so the figure is the undo's alone.
  timed(
      state, [](Held& h) { (void)modify_one(h); },
      [](Held& h) { return qm_mcp::dispatch::call_tool(*h.host, "history_undo", json::object()); });
}

BENCHMARK(BM_MemoryClipModify)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryProjectGetBrief)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryHistoryUndo)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace edit_work_bench
