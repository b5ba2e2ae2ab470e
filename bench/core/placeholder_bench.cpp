/*
 * Times qm_core::version() alone; DoNotOptimize stops the compiler from dropping the call.
 */
#include "qm/core/version.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_CoreVersion(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(qm_core::version());
  }
}
BENCHMARK(BM_CoreVersion);

}  // namespace
