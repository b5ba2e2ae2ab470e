/*
 * Gathers facts about the machine, runs the check table in a temporary folder and turns the
 * results into plain text. `run` builds the table, drops the macOS-only checks, runs the rest and
 * then collects the facts through `platform_sources`; `report_text` formats the report that comes
 * back. A static mutex is held from the folder's creation to its removal, so concurrent runs in
 * one process queue up.
 */
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "selfcheck/checks.hpp"

extern char** environ;

namespace qm_engine::selfcheck {

namespace fs = std::filesystem;

namespace {

// The standard output of `pipewire --version`, run without a shell; none when it can't run.
std::optional<std::string> pipewire_output() {
  int pipe_ends[2];
  // Both ends close by themselves in the child at exec; the copy that dup2 puts on its standard
  // output doesn't inherit the flag and stays open.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  char program[] = "pipewire";
  char flag[] = "--version";
  char* argv[] = {program, flag, nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (spawned != 0) {
    ::close(pipe_ends[0]);
    return std::nullopt;
  }
  std::string out;
  char buffer[1024];
  // Reads until end of file, which comes only when no write end is left open. The parent's own
  // copy is closed above for that reason; with it open this loop would never end.
  for (;;) {
    const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(pipe_ends[0]);
  // Collects the child's exit status, so no zombie process stays behind; a signal during the wait
  // just repeats it.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // posix_spawnp reports a missing program as the child's exit 127.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && out.empty()) return std::nullopt;
  return out;
}

std::optional<unsigned> parallel_threads() {
  // The affinity mask counts the processors this process may use: pinned to 4 of 16, it answers 4.
  // The fallback answers 0 when it doesn't know, which becomes none.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned n = std::thread::hardware_concurrency();
  if (n > 0) return n;
  return std::nullopt;
}

}  // namespace

FactSources platform_sources() {
  FactSources sources;
  sources.env = [](const char* name) -> std::optional<std::string> {
    // A variable that is set but empty gives an empty string, not none.
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
  sources.pipewire_version = pipewire_output;
  sources.cores = parallel_threads();
  return sources;
}

std::vector<CheckResult> run_in_work_folder(const std::vector<SelfCheck>& table,
                                            const std::function<void(float)>& progress) {
  static std::mutex one_run_at_a_time;
  const std::lock_guard lock(one_run_at_a_time);
  const fs::path folder = work_folder();
  std::error_code ec;
  fs::create_directories(folder, ec);  // a failure shows in the checks themselves
  auto results = run_checks(table, folder, progress);
  // Passing `ec` keeps a failed removal from throwing, so the results are still returned.
  fs::remove_all(folder, ec);
  return results;
}

SelfCheckReport run(std::string_view version, const std::function<void(float)>& progress) {
  std::vector<SelfCheck> table = check_table();
  remove_mac_only(table);
  SelfCheckReport report;
  report.version = std::string(version);
  report.checks = run_in_work_folder(table, progress);
  report.facts = gather_facts(platform_sources());
  return report;
}

std::string report_text(const SelfCheckReport& report) {
  std::size_t passed = 0;
  for (const CheckResult& c : report.checks) passed += c.passed ? 1 : 0;
  std::string text = fmt::format("Quillmont {} self-check: {} of {} passed\n\n", report.version,
                                 passed, report.checks.size());
  for (const auto& [key, value] : report.facts) text += fmt::format("{}: {}\n", key, value);
  text += "\n";
  for (const CheckResult& c : report.checks)
    text +=
        fmt::format("{}  {}  ({} ms)  {}\n", c.passed ? "PASS" : "FAIL", c.name, c.ms, c.detail);
  return text;
}

}  // namespace qm_engine::selfcheck
