#include "qm/engine/memory/shortage.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <new>
#include <system_error>

namespace qm_engine {

namespace {

// The stack a thread started with default attributes gets: RLIMIT_STACK's soft limit, as the C
// library read it at start-up.
std::size_t default_stack_size() {
  std::size_t size = 8u << 20;
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) == 0) {
    (void)pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  return size;
}

}  // namespace

bool room_for_threads(std::size_t count) {
  static const std::size_t stack = default_stack_size();
  const std::size_t size = std::max<std::size_t>(count, 1) * stack;
  // Mapped as stacks are, with no access: it counts against the address-space limit without
  // taking any memory.
  void* block =
      ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) return errno != ENOMEM;
  ::munmap(block, size);
  return true;
}

bool no_room_for_a_thread() { return !room_for_threads(1); }

bool memory_short() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  if (no_room_for_a_thread()) return true;
  // The first number of statm is the size of every mapping, in pages.
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return false;
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  if (!read) return false;
  const unsigned long long used = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
  const unsigned long long left = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
  return left < std::clamp<unsigned long long>(limit.rlim_cur / 16, 64ull << 20, 256ull << 20);
}

bool ran_out_of_memory(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return true;
  const auto* system = dynamic_cast<const std::system_error*>(&e);
  if (!system) return false;
  if (system->code() == std::errc::not_enough_memory) return true;
  return system->code() == std::errc::resource_unavailable_try_again && no_room_for_a_thread();
}

}  // namespace qm_engine
