// Processor time as the engine benchmarks quote it beside an outside program's.
#pragma once

#include <sys/resource.h>

namespace qm_bench {

// Processor seconds used so far by this process (every thread, `RUSAGE_SELF`) or by its
// waited-for children (`RUSAGE_CHILDREN`).
inline double cpu_seconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  const auto secs = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

}  // namespace qm_bench
