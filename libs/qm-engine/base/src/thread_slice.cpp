#include "qm/engine/thread_slice.hpp"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm_engine {

namespace {

// The kernel's sched_attr as it was first laid out, which every later kernel takes.
struct SchedAttr {
  std::uint32_t size = sizeof(SchedAttr);
  std::uint32_t policy = 0;
  std::uint64_t flags = 0;
  std::int32_t nice = 0;
  std::uint32_t priority = 0;
  std::uint64_t runtime = 0;  // a normal thread's slice; 0 the default
  std::uint64_t deadline = 0;
  std::uint64_t period = 0;
};
constexpr std::uint64_t reset_on_fork = 0x01;  // SCHED_FLAG_RESET_ON_FORK

bool read_this_thread(SchedAttr& attr) {
  return ::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0;
}

}  // namespace

void set_this_thread_slice(std::uint64_t ns) noexcept {
  SchedAttr attr;
  if (!read_this_thread(attr) || attr.policy != SCHED_OTHER) return;
  // The nice value goes back as it was read, and whether children start afresh.
  attr.size = sizeof attr;
  attr.flags &= reset_on_fork;
  attr.runtime = ns;
  (void)::syscall(SYS_sched_setattr, 0, &attr, 0);
}

std::uint64_t this_thread_slice() noexcept {
  SchedAttr attr;
  return read_this_thread(attr) ? attr.runtime : 0;
}

}  // namespace qm_engine
