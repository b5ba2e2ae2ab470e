// What one agent tool call costs on a big project: calls through the router onto the files (the
// tool server's own road, saving after every edit; the save runs beside the next calls, and one
// benchmark times an edit until its save is in place), on projects of 1,000 and 10,000 text clips
// (50,000 as well for `clip_modify` and a read of one clip) made with batches of
// `clip_add_text`. Each call is timed on its own and the median and 99th percentile are reported
// beside the mean.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/offline/router.hpp"
#include "title_project.hpp"

namespace tool_call_bench {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// One library folder and one open project per clip count, made once and kept for the run.
struct Session {
  fs::path root;
  std::unique_ptr<qm_mcp::offline::FileHost> files;
  std::unique_ptr<qm_mcp::offline::Router> router;
  std::vector<std::string> clip_ids;
};

fs::path temp_root() {
  std::string pattern = (fs::temp_directory_path() / "qm-tool-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return fs::temp_directory_path() / "qm-tool-bench";
  return pattern;
}

using qm_bench::answer_of;
using qm_bench::failed;

Session make_session(std::size_t clips) {
  Session s;
  s.root = temp_root();
  ::setenv("XDG_DATA_HOME", (s.root / "data").c_str(), 1);
  ::setenv("QM_ACTIVITY_FILE", (s.root / "activity.jsonl").c_str(), 1);
  ::setenv("QM_SETTINGS_FILE", (s.root / "settings.json").c_str(), 1);
  s.files = std::make_unique<qm_mcp::offline::FileHost>(s.root / "library" / "Projects",
                                                        s.root / "library" / "Exports");
  s.router = std::make_unique<qm_mcp::offline::Router>(*s.files, /*offline=*/true);
  if (const json made = s.router->call("project_new", {{"title", "Tool call benchmark"}});
      failed(made))
    std::fprintf(stderr, "[bench] project_new failed: %s\n", made.dump().c_str());
  qm_bench::add_titles(
      clips, [&](const json& args) { return s.router->call("batch", args); }, s.clip_ids);
  return s;
}

// Closed (saved, unlocked) and removed when the program ends.
struct Sessions {
  std::map<std::size_t, Session> made;
  ~Sessions() {
    for (auto& [clips, s] : made) {
      s.router.reset();
      s.files.reset();
      std::error_code ec;
      fs::remove_all(s.root, ec);
    }
  }
};

Session& session(std::size_t clips) {
  static Sessions sessions;
  auto it = sessions.made.find(clips);
  if (it == sessions.made.end()) it = sessions.made.emplace(clips, make_session(clips)).first;
  return it->second;
}

struct Samples {
  std::vector<double> ms;
  void add(Clock::duration d) {
    ms.push_back(std::chrono::duration<double, std::milli>(d).count());
  }
  void report(benchmark::State& state, std::size_t clips, std::size_t text_bytes) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["clips"] = static_cast<double>(clips);
    if (text_bytes) state.counters["file_KB"] = static_cast<double>(text_bytes) / 1e3;
  }
};

std::size_t file_bytes(const Session& s) {
  auto path = s.files->project_path();
  if (!path) return 0;
  std::error_code ec;
  const auto n = fs::file_size(*path / "project.json", ec);
  return ec ? 0 : static_cast<std::size_t>(n);
}

// Times `call` per iteration; `before` runs untimed ahead of each.
template <class Before, class Call>
void timed(benchmark::State& state, Before before, Call call) {
  const auto clips = static_cast<std::size_t>(state.range(0));
  Session& s = session(clips);
  if (s.clip_ids.size() != clips) {
    state.SkipWithError("the project could not be built");
    return;
  }
  Samples samples;
  for (auto _ : state) {
    before(s);
    const auto t0 = Clock::now();
    const json r = call(s);
    const auto d = Clock::now() - t0;
    state.SetIterationTime(std::chrono::duration<double>(d).count());
    samples.add(d);
    if (failed(r)) {
      state.SkipWithError(r.dump().c_str());
      return;
    }
    benchmark::DoNotOptimize(r);
  }
  samples.report(state, clips, file_bytes(s));
}

json modify_one(Session& s) {
  static int flip = 0;
  const std::string& id = s.clip_ids[s.clip_ids.size() / 2];
  return s.router->call("clip_modify",
                        {{"clip_ids", {id}}, {"opacity", (++flip % 2) ? 0.5 : 0.75}});
}

void BM_ClipModify(benchmark::State& state) {
  timed(state, [](Session&) {}, modify_one);
}

// A move: the guard reads the clip's keyframes and layout before the edit runs.
void BM_ClipMove(benchmark::State& state) {
  timed(
      state, [](Session&) {},
      [](Session& s) {
        static int flip = 0;
        const std::string& id = s.clip_ids[s.clip_ids.size() / 2];
        return s.router->call("clip_modify", {{"clip_ids", {id}}, {"x", (++flip % 2) ? 0.2 : 0.3}});
      });
}

// The edit and its save: until "project.json" holds the change (the save runs beside the calls
// that follow an edit).
void BM_ClipModifyUntilSaved(benchmark::State& state) {
  timed(
      state, [](Session& s) { s.files->settle(); },
      [](Session& s) {
        json r = modify_one(s);
        s.files->settle();
        return r;
      });
}

// As an agent that plans from the revision its last edit answered: the call carries it as
// `expected_revision`, and the check runs before the edit.
void BM_ClipModifyAtRevision(benchmark::State& state) {
  static std::string revision;
  timed(
      state,
      [](Session& s) {
        if (revision.empty()) {
          const json r = modify_one(s);
          if (!failed(r)) revision = answer_of(r).value("revision", "");
        }
      },
      [](Session& s) {
        static int flip = 0;
        const std::string& id = s.clip_ids[s.clip_ids.size() / 2];
        json r = s.router->call("clip_modify", {{"clip_ids", {id}},
                                                {"opacity", (++flip % 2) ? 0.25 : 0.35},
                                                {"expected_revision", revision}});
        if (!failed(r)) revision = answer_of(r).value("revision", "");
        return r;
      });
  revision.clear();
}

// One clip's full row, as an agent reads the clip it is about to change.
void BM_ProjectGetClip(benchmark::State& state) {
  timed(
      state, [](Session&) {},
      [](Session& s) {
        return s.router->call("project_get", {{"clip_ids", {s.clip_ids[s.clip_ids.size() / 3]}}});
      });
}

void BM_ProjectGetBrief(benchmark::State& state) {
  timed(
      state, [](Session&) {},
      [](Session& s) { return s.router->call("project_get", {{"brief", true}}); });
}

void BM_HistoryUndo(benchmark::State& state) {
  timed(
      state, [](Session& s) { (void)modify_one(s); },
      [](Session& s) { return s.router->call("history_undo", json::object()); });
}

void BM_ProjectSave(benchmark::State& state) {
  timed(
      state, [](Session&) {},
      [](Session& s) { return s.router->call("project_save", json::object()); });
}

// A second process's road onto a saved project: a copy of the session's package, opened by a
// host of its own (the session keeps its lock on the original), then its first edit.
struct Opener {
  fs::path copy;
  std::unique_ptr<qm_mcp::offline::FileHost> files;
  std::unique_ptr<qm_mcp::offline::Router> router;
};

Opener& opener(Session& s) {
  static std::map<const Session*, Opener> made;
  Opener& o = made[&s];
  if (o.copy.empty()) {
    s.files->settle();
    const auto path = s.files->project_path();
    o.copy = s.root / "opened" / (path ? path->filename() : fs::path("copy"));
    std::error_code ec;
    fs::create_directories(o.copy.parent_path(), ec);
    if (path) fs::copy(*path, o.copy, fs::copy_options::recursive, ec);
  }
  o.router.reset();
  o.files =
      std::make_unique<qm_mcp::offline::FileHost>(s.root / "opened", s.root / "opened-exports");
  o.router = std::make_unique<qm_mcp::offline::Router>(*o.files, /*offline=*/true);
  return o;
}

void BM_ProjectOpen(benchmark::State& state) {
  Opener* o = nullptr;
  timed(
      state, [&](Session& s) { o = &opener(s); },
      [&](Session&) { return o->router->call("project_open", {{"path", o->copy.string()}}); });
}

// The first edit straight after the open's answer, and after a pause as short as an agent's
// turn (the host prepares the document's texts meanwhile).
void first_edit_after_open(benchmark::State& state, std::chrono::milliseconds pause) {
  Opener* o = nullptr;
  timed(
      state,
      [&](Session& s) {
        o = &opener(s);
        (void)o->router->call("project_open", {{"path", o->copy.string()}});
        std::this_thread::sleep_for(pause);
      },
      [&](Session& s) {
        static int flip = 0;
        return o->router->call("clip_modify", {{"clip_ids", {s.clip_ids[s.clip_ids.size() / 2]}},
                                               {"opacity", (++flip % 2) ? 0.4 : 0.6}});
      });
}
void BM_FirstEditAfterOpen(benchmark::State& state) {
  first_edit_after_open(state, std::chrono::milliseconds(0));
}
void BM_FirstEditAfterOpenAndPause(benchmark::State& state) {
  first_edit_after_open(state, std::chrono::milliseconds(500));
}

// The whole built-in catalogue in full (brief: false), and the first page of brief rows that a
// call without a limit gets.
void presets_list(benchmark::State& state, const json& args) {
  std::size_t bytes = 0;
  timed(
      state, [](Session&) {},
      [&](Session& s) {
        json r = s.router->call("presets_list", args);
        bytes = r.dump().size();
        return r;
      });
  state.counters["answer_KB"] = static_cast<double>(bytes) / 1e3;
}
void BM_PresetsList(benchmark::State& state) { presets_list(state, {{"brief", false}}); }
void BM_PresetsListBrief(benchmark::State& state) { presets_list(state, {{"brief", true}}); }

BENCHMARK(BM_ClipModify)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipMove)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipModifyUntilSaved)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipModifyAtRevision)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectGetClip)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectOpen)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstEditAfterOpen)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstEditAfterOpenAndPause)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetsList)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetsListBrief)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectGetBrief)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryUndo)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectSave)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace tool_call_bench
