// One export of the same project package two ways: through the window's export queue (the
// program's own export_start, the job on its thread, progress events to a recording shell) and
// through the tool server's command line (`quillmont-mcp cli export_video`, a process of its
// own). Both write a see-through WebM at the same size and quality. Run by
// bench/desktop/export_vs_cli.sh, which makes the package; the wall time of each is reported.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "front/dispatch.hpp"
#include "shell/recording_shell.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace qm_desktop;
using nlohmann::json;

const char* env_or_skip(benchmark::State& state, const char* name) {
  const char* v = std::getenv(name);
  if (!v) state.SkipWithError((std::string(name) + " is not set: run export_vs_cli.sh").c_str());
  return v;
}

json call(app::App& app, const std::string& name, json args) {
  auto reply = front::call_command(app, base::IpcCall{name, std::move(args), "main"});
  return reply ? reply->json() : json();
}

void WindowQueueExport(benchmark::State& state) {
  const char* package = env_or_skip(state, "QM_BENCH_PACKAGE");
  const char* out = env_or_skip(state, "QM_BENCH_OUT");
  if (!package || !out) return;
  shell::RecordingShell shell;
  char pattern[] = "/tmp/qm-export-bench-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  app::App app(shell, app::options_in(root));
  call(app, "project_open", {{"path", package}});
  int n = 0;
  std::size_t seen = 0;
  for (auto _ : state) {
    const fs::path target = fs::path(out) / ("window-" + std::to_string(n++) + ".webm");
    const json request = {{"name", "x"},      {"width", 1280},           {"height", 720},
                          {"fps", 30},        {"quality", "standard"},   {"codec", "vp9"},
                          {"format", "webm"}, {"play_area_only", false}, {"path", target.string()}};
    const auto started = std::chrono::steady_clock::now();
    call(app, "export_start", {{"request", request}});
    bool done = false;
    while (!done) {
      const auto events = shell.events();
      for (; seen < events.size(); ++seen)
        if (events[seen].name == "export:job" && events[seen].payload["path"] == target.string() &&
            events[seen].payload["state"] != "queued" && events[seen].payload["state"] != "running")
          done = true;
      // Looking costs a copy of the event log: often enough for a 50 ms error on exports of
      // seconds, rarely enough to take nothing from the export beside it.
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (!fs::exists(target)) state.SkipWithError("the window's export wrote nothing");
  }
  fs::remove_all(root);
}

void CliExportVideo(benchmark::State& state) {
  const char* program = env_or_skip(state, "QM_MCP_PROGRAM");
  const char* out = env_or_skip(state, "QM_BENCH_OUT");
  if (!program || !out) return;
  int n = 0;
  for (auto _ : state) {
    const std::string target = (fs::path(out) / ("cli-" + std::to_string(n++) + ".webm")).string();
    std::vector<std::string> argv = {program,         "cli",        "export_video",
                                     "format=webm",   "width=1280", "quality=standard",
                                     "path=" + target};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, program, &actions, nullptr, args.data(), environ) != 0) {
      state.SkipWithError("the command line didn't start");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (!fs::exists(target)) state.SkipWithError("the command line's export wrote nothing");
  }
}

}  // namespace

// The command line first: the window's runs then start with the shader cache the first
// command-line run filled, as every later command-line run does.
BENCHMARK(CliExportVideo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WindowQueueExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
