#!/usr/bin/env bash
# The one test command: dependencies, then two builds.
#   build-asan/  every library, test and fuzz target under AddressSanitizer and
#                UndefinedBehaviorSanitizer (no recovery from undefined
#                behaviour); ctest runs the whole suite there, the fuzz
#                targets' bounded runs and their regression inputs included.
#   build/       the programs a person runs (quillmont, quillmont-mcp) and every
#                file they read at run time, without sanitizers; no tests are
#                built there, and one test runs there: the tool server whose
#                address space runs out (a sanitized program can't survive that).
#                It is then installed into a folder of its own and checked
#                there as a person runs it (scripts/check-installed.sh).
# Warnings are errors in both. Extra arguments go to both CMake configure
# steps, e.g.
#   ./scripts/test.sh -DQM_WERROR=OFF
#   ./scripts/test.sh -DQM_FUZZ_SECONDS=0     (replay the fuzz inputs only)
# Sanitizer runtime options and the third-party leak suppressions are in
# cmake/QmSanitize.cmake and cmake/lsan.supp.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

./scripts/install-deps.sh
./scripts/install-fonts.sh

# The formatters and linters first: each shown to catch a planted fault, then the tree held to
# them.
./scripts/lint.sh --self-test
./scripts/lint.sh

# Line tables only (-g1): enough for backtraces; full debug information made
# the build several gigabytes, more than a small build machine has free.
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_WERROR=ON)
if command -v ccache >/dev/null 2>&1; then
  common+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths inside the checkout are hashed relative to it, so another clone of the same sources
  # on this machine (a CI run, a second work tree) reuses the objects already compiled.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
  # One generation of both trees' objects fits; a larger cache only grows with old flags' objects and
  # takes the disk the builds need.
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
fi

# What the builds take of the disk is printed as they go, so a run that runs out of it shows where.
disk() { echo "[disk] $1: $(df -h --output=avail . | tail -1 | tr -d ' ') free"; }
disk "before the builds"

jobs=$(nproc)
# Compiles at once are held to what the memory holds: the largest (the sanitized test files
# built together) take up to 2 GB each, and more of them than fit get the compiler killed.
mem_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
build_jobs=$((mem_kib / (2 * 1024 * 1024)))
if ((build_jobs < 1)); then build_jobs=1; fi
if ((build_jobs > jobs)); then build_jobs=$jobs; fi
echo "[build] $build_jobs compiles at once ($jobs processors, $((mem_kib / 1024)) MiB available)"
# -O1 under the sanitizers: a third less compile time than -O2, and the usual
# level for AddressSanitizer.
cmake -S . -B build-asan "${common[@]}" -DQM_SANITIZE=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "$@"
cmake --build build-asan --parallel "$build_jobs"
disk "after the sanitized build"
# No test may hang the run: one that sets no time limit of its own is stopped after ten minutes
# and fails by name (the longest such test takes about a minute here).
limit=(--timeout 600)
# GTK's accessibility bridge (in the window, the off-screen pages and WebKit's web process)
# looks for a session bus and, finding none, forks a helper to start one. Under the sanitizers a
# fork from a process with many threads can leave the child waiting for ever on the sanitizer's
# allocator lock, which another thread held at the fork, and the test with it. No test reads
# the accessibility tree.
export NO_AT_BRIDGE=1
# Where a test's process is still running after eight minutes, its stacks are written down
# before the limit stops it, and printed if the run fails.
./scripts/stuck-watch.sh build-asan 480 &
watch=$!
trap 'kill "$watch" 2>/dev/null || true' EXIT
# The tests read nothing from the terminal or whatever the caller's input is.
if ! ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$jobs" "${limit[@]}" </dev/null; then
  ./scripts/stuck-watch.sh --report build-asan
  # One cause of a failure lies outside the program: WebKit's web process (or the software GL
  # driver under it) crashing beside the load of the whole suite, which ends the WebDriver
  # session's page mid-test. The window then loads its page again, and says so; the window and
  # agent tests print "[window test] WebKit's web process crashed" when it did (webdriver.mjs).
  # A window or agent test that failed with that line runs once more, alone; any other failure
  # fails the run. (The off-screen page captures load a lane whose web process crashed again
  # themselves.)
  log=build-asan/Testing/Temporary/LastTest.log
  failed=$(cut -d: -f2 build-asan/Testing/Temporary/LastTestsFailed.log)
  for name in $failed; do
    [[ "$name" =~ ^quillmont\.(webdriver|agent)\. ]] || exit 1
    awk -v name="$name" '$2 == "Test:" { on = $3 == name } on && /<end of output>/ { on = 0 }
      on && /\[window test\] WebKit.s web process crashed/ { seen = 1 } END { exit !seen }' "$log" ||
      exit 1
  done
  echo "test.sh: WebKit's web process crashed in" $failed "; running them again alone"
  ctest --test-dir build-asan --output-on-failure --rerun-failed -j1 "${limit[@]}" </dev/null
fi
kill "$watch" 2>/dev/null || true
disk "after the tests"

cmake -S . -B build "${common[@]}" -DQM_SANITIZE=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1" "$@"
# The benchmarks are built here, as the programs people run are, to keep them building.
cmake --build build --parallel "$build_jobs" --target quillmont quillmont-mcp qm_benchmarks
disk "after the plain build"
# The one test that needs the plain tool server: its address space running out.
ctest --test-dir build --output-on-failure --no-tests=error -R '^quillmont-mcp\.memory_limit$'
./scripts/check-installed.sh build
