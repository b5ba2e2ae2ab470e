// The edit document on a 10,000-clip project: one batch of a thousand property changes (each a
// clip_modify call on its own clip) applied as one step, that step undone, and redone; and one
// clip_modify call with the revision it answers, at 1,000 and 10,000 clips, a different clip
// each call.
#include <time.h>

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

namespace edit_bench {

namespace rec = qm_core::rec;
namespace clip = qm_core::model::clip;
namespace project = qm_core::model::project;
namespace modify = qm_core::commands::clip::clip_modify;
using project::Project;
using qm_core::ClipId;
using qm_core::Time;
using qm_core::commands::CommandCall;
using qm_core::edit::Document;

constexpr std::size_t kClips = 10'000;
constexpr std::size_t kEdits = 1'000;

ClipId clip_id(std::size_t i) {
  ClipId id{};
  id.uuid.bytes[0] = 0xB0;
  id.uuid.bytes[6] = 0x40;
  id.uuid.bytes[8] = 0x80;
  id.uuid.bytes[14] = static_cast<std::uint8_t>(i >> 8);
  id.uuid.bytes[15] = static_cast<std::uint8_t>(i);
  return id;
}

template <class T>
T parsed(const char* text) {
  return rec::from_text<T>(text).value();
}

// Recordings, titles and shapes on five lanes, each lane's clips one after another.
Project make_project(std::size_t clips = kClips) {
  Project p = project::new_project("Benchmark: edits");
  const auto title = parsed<clip::ClipContent>(
      R"({"type":"text","text":"Chapter","size":96.0,"weight":800,"color":"#FFFFFF","align":"center","font":"Inter"})");
  const auto shape = parsed<clip::ClipContent>(
      R"({"type":"shape","shape":"rectangle","fill":"#FF3366","stroke":null,"stroke_width":0.0,"corner_radius":24.0})");
  std::int64_t lane_end[5] = {};
  for (std::size_t i = 0; i < clips; ++i) {
    const std::size_t lane = i % 5;
    const std::int64_t length = 500'000 + static_cast<std::int64_t>(i % 7) * 250'000;
    clip::Clip c;
    switch (lane) {
      case 0:
      case 1:
        c = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen,
                             Time{lane_end[lane]}, Time{length});
        c.lane_index = static_cast<std::uint16_t>(lane);
        break;
      case 2:
        c = clip::Clip::make(clip::ClipKind::Title, clip::TrackKind::Titles, Time{lane_end[lane]},
                             Time{length});
        c.content = title;
        c.label = "Title " + std::to_string(i);
        break;
      default:
        c = clip::Clip::make(clip::ClipKind::Shape, clip::TrackKind::Shapes, Time{lane_end[lane]},
                             Time{length});
        c.lane_index = static_cast<std::uint16_t>(lane - 3);
        c.content = shape;
        break;
    }
    c.id = clip_id(i);
    lane_end[lane] += length;
    p.timeline.clips.push_back(std::move(c));
  }
  (void)qm_core::edit::patch::apply({}, p);  // the document's clip order
  return p;
}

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

// The calling thread's processor time.
double thread_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// As the tool server answers clip_modify: the edit and the revision the answer carries, timed
// in the calling thread's processor time, each call on a clip 37 places on from the last; then,
// untimed as the server does once the answer is out, the jumps the edit left out. The document
// is prepared first, as after opening. With a second argument of 0, as the window's documents
// go: never prepared, and no jumps made after a call (the hashes make some themselves).
// Counters: the median, 99th percentile and largest call.
void BM_ClipModifyRevision(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const bool apart = state.range(1) != 0;
  Document doc{make_project(n)};
  if (apart) doc.prepare(std::stop_token{});
  std::vector<double> ms;
  std::size_t k = 0;
  for (auto _ : state) {
    modify::ClipModify m;
    m.clip_ids = {clip_id((k * 37) % n)};
    m.opacity = static_cast<float>(k % 10) / 10.0f;
    ++k;
    const double t0 = thread_ms();
    const bool ok = doc.apply(CommandCall{m}).has_value();
    benchmark::DoNotOptimize(doc.revision_id());
    const double spent = thread_ms() - t0;
    state.SetIterationTime(spent / 1e3);
    ms.push_back(spent);
    if (!fine(state, ok, "the edit failed")) return;
    if (apart) doc.make_jumps(std::stop_token{});
  }
  std::ranges::sort(ms);
  const auto at = [&](double q) {
    return ms[std::min(ms.size() - 1,
                       static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
  };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = ms.back();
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
