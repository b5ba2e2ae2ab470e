// clip_modify with the revision its answer carries, on the window's document as a tool call from
// a panel or an agent holds it: the document taken from the window's state, edited, its revision
// read and let go, at 1,000 and 10,000 clips. Letting go starts the window's jump worker; the
// next call comes once it is done, as a person's or an agent's next call does.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "../common/edit_project.hpp"
#include "state/app_state.hpp"

namespace {

namespace fs = std::filesystem;
using qm_core::commands::CommandCall;
using qm_core::edit::Document;
using qm_desktop::state::AppState;

void BM_WindowClipModifyRevision(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  char pattern[] = "/tmp/qm-bench-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  {
    AppState window(root / "Projects", root / "Locks", false);
    if (!window.open_document(Document(edit_project::make_project(n)), std::nullopt)) {
      state.SkipWithError("the project didn't open");
      return;
    }
    // As the window shows a project: its revision read once, the worker done with it.
    (void)window.lock_document()->revision_id();
    window.settle_jumps();
    edit_project::time_clip_modify(
        state, n,
        [&](const CommandCall& call) {
          auto doc = window.lock_document();
          const bool ok = doc->apply(call).has_value();
          benchmark::DoNotOptimize(doc->revision_id());
          return ok;
        },
        [&] { window.settle_jumps(); });
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_WindowClipModifyRevision)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
