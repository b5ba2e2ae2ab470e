#!/usr/bin/env bash
# The one test command: dependencies, configure, build everything, run ctest.
# Warnings are errors here. Extra arguments go to the CMake configure step, e.g.
#   ./scripts/test.sh -DQM_WERROR=OFF
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

./scripts/install-deps.sh

# Line tables only (-g1): enough for backtraces; full debug information made
# the build several gigabytes, more than a small build machine has free.
configure=(-S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_WERROR=ON
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1")
if command -v ccache >/dev/null 2>&1; then
  configure+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

jobs=$(nproc)
cmake "${configure[@]}" "$@"
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"
