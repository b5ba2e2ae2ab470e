// Test media made once for every process of a test run: ctest starts each case in a process of
// its own, so footage a fixture makes in a static would otherwise be made again by every case.
// A file is kept under the test build's work folder by a hash of its recipe (the commands that
// make it, as text), so a changed recipe makes a new file and an old one is never taken for it.
//
// A made file is the same bytes on any machine: ffmpeg runs its filters and its encoder on one
// thread (x264's pictures and geq's noise follow their thread count), and a recipe keeps
// thread-dependent filters out of a lavfi input's own graph, which no thread option reaches.
// Two settings let a check make the files again elsewhere and compare them: $QM_MADE_ONCE_DIR
// is the folder they are kept in (else "made-once" under the work folder), and
// $QM_MADE_ONCE_CPUS (a count, or "all") the number of processors the makers may run on.
#pragma once

#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "encode/media_tools.hpp"

namespace qm_test::made_once {

// FNV-1a, 64 bits: the same on every machine, which std::hash doesn't promise.
inline std::uint64_t recipe_hash(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// The file `name` (its extension tells the maker the format) made by `make` into the path it is
// given, which returns whether it succeeded. A finished file is moved into place in one rename,
// so a process running beside this one sees either no file or the whole file; two processes
// that both find none both make it, and the second rename replaces the first's equal copy.
// An empty path when `make` fails.
inline std::filesystem::path file(const std::filesystem::path& root, const std::string& name,
                                  std::string_view recipe,
                                  const std::function<bool(const std::filesystem::path&)>& make) {
  namespace fs = std::filesystem;
  char tag[17];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(recipe_hash(recipe)));
  const char* kept_in = std::getenv("QM_MADE_ONCE_DIR");
  const fs::path dir = kept_in && *kept_in ? fs::path(kept_in) : root / "made-once";
  const fs::path kept = dir / (std::string(tag) + "-" + name);
  std::error_code ec;
  if (fs::is_regular_file(kept, ec) && fs::file_size(kept, ec) > 0) return kept;
  fs::create_directories(dir, ec);
  const fs::path part =
      dir / (std::string(tag) + "-" + std::to_string(::getpid()) + "-part-" + name);
  if (!make(part) || !fs::is_regular_file(part, ec)) {
    fs::remove(part, ec);
    return {};
  }
  fs::rename(part, kept, ec);
  if (ec) {
    fs::remove(part, ec);
    return {};
  }
  return kept;
}

// `argv` as it runs: ffmpeg's filters and encoder on one thread each.
inline std::vector<std::string> one_thread(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0] != "ffmpeg") return argv;
  std::vector<std::string> out{argv[0], "-filter_threads", "1", "-filter_complex_threads", "1"};
  out.insert(out.end(), argv.begin() + 1, argv.end());
  // Options before the output path are the output's: its encoder's thread count.
  out.insert(out.end(), {"-threads", "1"});
  return out;
}

// The command under `taskset` on the first processors this process may use when
// $QM_MADE_ONCE_CPUS names a number of them.
inline std::vector<std::string> on_cpus(std::vector<std::string> argv) {
  const char* cpus = std::getenv("QM_MADE_ONCE_CPUS");
  if (!cpus || !*cpus || std::string_view(cpus) == "all") return argv;
  int n = std::atoi(cpus);
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (n < 1 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return argv;
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE && n > 0; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      list += (list.empty() ? "" : ",") + std::to_string(cpu);
      --n;
    }
  argv.insert(argv.begin(), {"taskset", "-c", list});
  return argv;
}

// The file `name` made by running `argv` with the output path after it (an ffmpeg command line
// ending in "-y", say); the recipe is the command line as it runs. Fails the test when it fails.
inline std::filesystem::path program_output(const std::filesystem::path& root,
                                            const std::string& name,
                                            const std::vector<std::string>& argv) {
  const auto command = one_thread(argv);
  std::string recipe;
  for (const auto& a : command) recipe += a + '\n';
  const auto out = file(root, name, recipe, [&](const std::filesystem::path& to) {
    auto with_out = on_cpus(command);
    with_out.push_back(to.native());
    const auto result = qm_engine::encode::testing::run(with_out);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.exit_code == 0;
  });
  EXPECT_FALSE(out.empty()) << name;
  return out;
}

}  // namespace qm_test::made_once
