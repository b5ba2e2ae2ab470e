// The resident size of this process, read from /proc/self/statm, since memory that is still
// referenced is no leak to LeakSanitizer. Free pages go back first (the address sanitizer's
// quarantine too), so that what is measured is the memory still held, not the allocator's slack.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#endif

namespace qm_engine::testing {

inline double resident_mb() {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_purge_allocator();
#endif
  ::malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace qm_engine::testing
