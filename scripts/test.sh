#!/usr/bin/env bash
# The one test command: dependencies, then two builds.
#   build-asan/  every library, test and fuzz target under AddressSanitizer and
#                UndefinedBehaviorSanitizer (no recovery from undefined
#                behaviour); ctest runs the whole suite there, the fuzz
#                targets' bounded runs and their regression inputs included.
#   build/       the programs a person runs (quillmont, quillmont-mcp),
#                without sanitizers; no tests are built there.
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

# Line tables only (-g1): enough for backtraces; full debug information made
# the build several gigabytes, more than a small build machine has free.
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_WERROR=ON)
if command -v ccache >/dev/null 2>&1; then
  common+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

jobs=$(nproc)
# -O1 under the sanitizers: a third less compile time than -O2, and the usual
# level for AddressSanitizer.
cmake -S . -B build-asan "${common[@]}" -DQM_SANITIZE=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "$@"
cmake --build build-asan --parallel "$jobs"
ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$jobs"

cmake -S . -B build "${common[@]}" -DQM_SANITIZE=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1" "$@"
cmake --build build --parallel "$jobs" --target quillmont quillmont-mcp
