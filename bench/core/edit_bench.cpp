// The edit document on a 10,000-clip project: one batch of a thousand property changes (each a
// clip_modify call on its own clip) applied as one step, that step undone, and redone; and one
// clip_modify call with the revision it answers, at 1,000 and 10,000 clips, a different clip
// each call.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/edit/patch.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "../common/edit_project.hpp"

namespace edit_bench {

namespace project = qm_core::model::project;
namespace modify = qm_core::commands::clip::clip_modify;
using edit_project::clip_id;
using edit_project::make_project;
using project::Project;
using qm_core::commands::CommandCall;
using qm_core::edit::Document;

constexpr std::size_t kClips = 10'000;
constexpr std::size_t kEdits = 1'000;

// A thousand calls, each changing the place and opacity of one clip (every tenth).
std::vector<CommandCall> make_calls() {
  std::vector<CommandCall> calls;
  calls.reserve(kEdits);
  for (std::size_t k = 0; k < kEdits; ++k) {
    modify::ClipModify m;
    m.clip_ids = {clip_id(k * (kClips / kEdits))};
    m.x = 0.25f + static_cast<float>(k % 50) / 100.0f;
    m.opacity = 0.5f;
    calls.push_back(m);
  }
  return calls;
}

// A document on the generated project and the batch to apply to it.
struct Fixture {
  Document doc{make_project()};
  std::vector<CommandCall> calls = make_calls();

  bool apply() { return doc.apply_batch("Change clips", calls).has_value(); }
  bool undo() {
    auto r = doc.undo();
    return r && *r;
  }
  bool redo() {
    auto r = doc.redo();
    return r && *r;
  }
};

// Ends the run with `why` unless `ok`.
bool fine(benchmark::State& state, bool ok, const char* why) {
  if (!ok) state.SkipWithError(why);
  return ok;
}

void report(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEdits));
}

void BM_EditApplyBatch(benchmark::State& state) {
  Fixture f;
  if (auto r = project::check_after_edit(f.doc.project()); !r) {
    state.SkipWithError(r.error().message().c_str());
    return;
  }
  const Project start = f.doc.project();
  for (auto _ : state) {
    if (!fine(state, f.apply(), "the batch failed")) return;
    state.PauseTiming();
    const bool undone = f.undo();
    state.ResumeTiming();
    if (!fine(state, undone, "undo failed")) return;
  }
  if (!fine(state, f.doc.project() == start, "undo did not restore the project")) return;
  report(state);
}
BENCHMARK(BM_EditApplyBatch)->Unit(benchmark::kMillisecond);

void BM_EditUndoBatch(benchmark::State& state) {
  Fixture f;
  if (!fine(state, f.apply(), "the batch failed")) return;
  for (auto _ : state) {
    if (!fine(state, f.undo(), "undo failed")) return;
    state.PauseTiming();
    const bool redone = f.redo();
    state.ResumeTiming();
    if (!fine(state, redone, "redo failed")) return;
  }
  report(state);
}
BENCHMARK(BM_EditUndoBatch)->Unit(benchmark::kMillisecond);

void BM_EditRedoBatch(benchmark::State& state) {
  Fixture f;
  if (!fine(state, f.apply() && f.undo(), "apply or undo failed")) return;
  for (auto _ : state) {
    if (!fine(state, f.redo(), "redo failed")) return;
    state.PauseTiming();
    const bool undone = f.undo();
    state.ResumeTiming();
    if (!fine(state, undone, "undo failed")) return;
  }
  report(state);
}
BENCHMARK(BM_EditRedoBatch)->Unit(benchmark::kMillisecond);

// As the tool server answers clip_modify: the edit, the revision the answer carries and the
// hand-out of the jumps the edit left out; then, untimed as the server's worker makes them beside
// the next call, those jumps. The document is prepared first, as after opening. With a second
// argument of 0, as the window's documents went before they had a worker: never prepared, and no
// jumps made after a call (the hashes make some themselves); the window's own road is timed in the
// desktop's benchmarks.
void BM_ClipModifyRevision(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const bool apart = state.range(1) != 0;
  Document doc{make_project(n)};
  if (apart) doc.prepare(std::stop_token{});
  edit_project::time_clip_modify(
      state, n,
      [&](const CommandCall& call) {
        const bool ok = doc.apply(call).has_value();
        benchmark::DoNotOptimize(doc.revision_id());
        if (apart) (void)doc.hand_out_jumps();
        return ok;
      },
      [&] {
        if (apart) (void)doc.jump_desk()->work(std::stop_token{});
      });
}
BENCHMARK(BM_ClipModifyRevision)
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace edit_bench
